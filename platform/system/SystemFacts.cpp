#include "platform/system/SystemFacts.h"

#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>

namespace platform {
namespace {

const char kMachineIdFile[] = "/etc/machine-id";

}  // namespace

OsVersion ParseKernelRelease(const std::string& release) {
  std::uint32_t numbers[3] = {0, 0, 0};
  std::size_t at = 0;
  for (std::uint32_t& number : numbers) {
    if (at >= release.size() || release[at] < '0' || release[at] > '9') break;
    std::uint64_t value = 0;
    while (at < release.size() && release[at] >= '0' && release[at] <= '9') {
      value = value * 10 + static_cast<std::uint64_t>(release[at++] - '0');
      if (value > UINT32_MAX) value = UINT32_MAX;
    }
    number = static_cast<std::uint32_t>(value);
    if (at >= release.size() || release[at] != '.') break;
    ++at;
  }
  return OsVersion{numbers[0], numbers[1], numbers[2]};
}

OsVersion ReadOsVersion() {
  utsname names{};
  if (::uname(&names) != 0) return {};
  return ParseKernelRelease(names.release);
}

std::uint32_t LogicalProcessorCount() {
  const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
  return count > 0 ? static_cast<std::uint32_t>(count) : 0;
}

std::string ArchitectureNameOf(const std::string& machine) {
  if (machine == "x86_64" || machine == "amd64") return "x64";
  if (machine == "aarch64" || machine == "arm64") return "ARM64";
  if (machine == "ia64") return "Intel Itanium-based";
  if (machine.size() == 4 && machine[0] == 'i' && machine.compare(2, 2, "86") == 0) return "x86";
  if (machine.compare(0, 3, "arm") == 0) return "ARM";
  return {};
}

std::string ProcessorArchitectureName() {
  utsname names{};
  if (::uname(&names) != 0) return "Unkown";
  return ArchitectureNameOf(names.machine);
}

bool ParseMachineId(const std::string& text, std::uint32_t& serial) {
  if (text.size() < 8) return false;
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    const char c = text[i];
    std::uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      return false;
    }
    value = value << 4 | digit;
  }
  serial = value;
  return true;
}

bool ReadSystemVolumeSerial(std::uint32_t& serial) {
  struct statvfs status {};
  if (::statvfs("/", &status) == 0) {
    const auto identifier = static_cast<std::uint32_t>(status.f_fsid & 0xFFFFFFFFu);
    if (identifier != 0) {
      serial = identifier;
      return true;
    }
  }
  std::ifstream file(kMachineIdFile);
  std::string text;
  return std::getline(file, text) && ParseMachineId(text, serial);
}

}  // namespace platform
