#pragma once
// Facts about the running system, in place of the system's version, processor and volume queries.

#include <cstdint>
#include <string>

namespace platform {

struct OsVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t build = 0;
};

// The kernel release's first three numbers ("6.1.0-18-amd64" gives 6, 1 and 0); missing ones are 0,
// and all are 0 when the release cannot be read.
OsVersion ReadOsVersion();
OsVersion ParseKernelRelease(const std::string& release);

// The processors online; 0 when the system cannot tell.
std::uint32_t LogicalProcessorCount();
// The processor architecture's name for the machine name of uname: "x86", "ARM", "Intel
// Itanium-based", "x64", "ARM64", "Unkown" when uname fails, and the empty text for any other machine.
std::string ProcessorArchitectureName();
std::string ArchitectureNameOf(const std::string& machine);

// A number that names the system's volume for as long as it exists: the low 32 bits of the root file
// system's identifier or, where that is 0 (as on some container file systems), the first 32 bits of
// the machine identifier. False when neither gives a number.
bool ReadSystemVolumeSerial(std::uint32_t& serial);
// The first eight hexadecimal digits of a machine-id text as a number; false when there are fewer.
bool ParseMachineId(const std::string& text, std::uint32_t& serial);

}  // namespace platform
