#include "platform/system/SystemFacts.h"

#include <sys/utsname.h>

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(SystemFacts, KernelReleaseTable) {
  const struct {
    const char* release;
    std::uint32_t major, minor, build;
  } cases[] = {
      {"6.1.0-18-amd64", 6, 1, 0}, {"5.15.90.1-microsoft-standard-WSL2", 5, 15, 90},
      {"6.18.44-fc-v1782", 6, 18, 44}, {"4.9", 4, 9, 0}, {"3", 3, 0, 0}, {"", 0, 0, 0},
      {"x6.1", 0, 0, 0}, {"99999999999.1.2", 4294967295u, 1, 2},
  };
  for (const auto& c : cases) {
    const OsVersion version = ParseKernelRelease(c.release);
    EXPECT_EQ(version.major, c.major) << c.release;
    EXPECT_EQ(version.minor, c.minor) << c.release;
    EXPECT_EQ(version.build, c.build) << c.release;
  }
  utsname names{};
  ASSERT_EQ(::uname(&names), 0);
  EXPECT_EQ(ReadOsVersion().major, ParseKernelRelease(names.release).major);
}

TEST(SystemFacts, ArchitectureNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"x86_64", "x64"}, {"i686", "x86"}, {"i386", "x86"}, {"aarch64", "ARM64"}, {"armv7l", "ARM"},
      {"ia64", "Intel Itanium-based"}, {"riscv64", ""}, {"mips", ""}, {"", ""},
  };
  for (const auto& [machine, name] : cases) EXPECT_EQ(ArchitectureNameOf(machine), name) << machine;
  EXPECT_EQ(ProcessorArchitectureName(), "x64");
  EXPECT_GE(LogicalProcessorCount(), 1u);
}

TEST(SystemFacts, MachineIdAndVolumeSerial) {
  std::uint32_t serial = 0;
  EXPECT_TRUE(ParseMachineId("3d1219c7c4c5404aaa1f6d2a48adfda4", serial));
  EXPECT_EQ(serial, 0x3d1219c7u);
  EXPECT_TRUE(ParseMachineId("ABCDEF01", serial));
  EXPECT_EQ(serial, 0xABCDEF01u);
  serial = 7;
  EXPECT_FALSE(ParseMachineId("3d1219c", serial));
  EXPECT_FALSE(ParseMachineId("3d12x9c7", serial));
  EXPECT_EQ(serial, 7u);
  std::uint32_t first = 0;
  std::uint32_t second = 1;
  ASSERT_TRUE(ReadSystemVolumeSerial(first));
  ASSERT_TRUE(ReadSystemVolumeSerial(second));
  EXPECT_EQ(first, second);
  EXPECT_NE(first, 0u);
}

}  // namespace
}  // namespace platform
