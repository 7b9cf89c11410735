/*
 * Pins down which folder utGetSpecialFolder gives for each code under a controlled environment,
 * and that utGetModuleFileName names the running executable. The code is passed both as a template
 * argument and as a function argument. Each test sets or unsets the variables its expectations
 * depend on before it asks for a folder, so values from the calling shell don't decide the result.
 */
#include "support/path/KnownFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include "testing/ScopedEnvironment.h"

namespace {

TEST(KnownFolders, FoldersFollowTheXdgRules) {
  ScopedEnvironment env;
  env.Set("HOME", "/home/tester");
  env.Set("XDG_CONFIG_HOME", "/nowhere/config");
  env.Unset("XDG_DATA_HOME");
  env.Unset("FEEDWELL_COMMON_DOCUMENTS");
  env.Unset("FEEDWELL_COMMON_APPDATA");
  EXPECT_EQ(utGetSpecialFolder<CSIDL_PERSONAL>().ToUtf8(), "/home/tester/Documents");
  EXPECT_EQ(utGetSpecialFolder<CSIDL_LOCAL_APPDATA>().ToUtf8(), "/home/tester/.local/share");
  EXPECT_EQ(utGetSpecialFolder<CSIDL_COMMON_DOCUMENTS>().ToUtf8(), "/home/tester/Documents")
      << "machine-wide folders map to the user's";
  EXPECT_EQ(utGetSpecialFolder<CSIDL_COMMON_APPDATA>().ToUtf8(), "/home/tester/.local/share");

  env.Set("XDG_DATA_HOME", "/data/home");
  env.Set("FEEDWELL_COMMON_DOCUMENTS", "/srv/shared-docs");
  // A relative value is passed over, so the folder falls back to the user's data folder, by now
  // /data/home.
  env.Set("FEEDWELL_COMMON_APPDATA", "relative/ignored");
  EXPECT_EQ(utGetSpecialFolder(CSIDL_LOCAL_APPDATA).ToUtf8(), "/data/home");
  EXPECT_EQ(utGetSpecialFolder(CSIDL_COMMON_DOCUMENTS).ToUtf8(), "/srv/shared-docs");
  EXPECT_EQ(utGetSpecialFolder(CSIDL_COMMON_APPDATA).ToUtf8(), "/data/home");
}

TEST(KnownFolders, HomeFromThePasswordDatabase) {
  ScopedEnvironment env;
  env.Unset("HOME");
  // Has to go as well, since a set XDG_DATA_HOME would win over the home folder.
  env.Unset("XDG_DATA_HOME");
  const passwd* entry = ::getpwuid(::getuid());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(utGetSpecialFolder(CSIDL_LOCAL_APPDATA).ToUtf8(),
            std::string(entry->pw_dir) + "/.local/share");
}

TEST(KnownFolders, UnknownCodesGiveAnEmptyPath) {
  EXPECT_TRUE(utGetSpecialFolder(0x1A).IsEmpty());
  EXPECT_TRUE(utGetSpecialFolder(-1).IsEmpty());
}

TEST(KnownFolders, ModuleFileAndProgramFolder) {
  const FilePath module = utGetModuleFileName();
  EXPECT_EQ(module.GetFileName(), "support_path_tests");
  // Compares the files themselves, not the spelling of their paths; /proc ties the test to Linux.
  EXPECT_TRUE(boost::filesystem::equivalent(module.ToUtf8(), "/proc/self/exe"));

  ScopedEnvironment env;
  env.Unset("FEEDWELL_PROGRAM_FILES");
  // Without the override the folder is two levels above the executable: /x/bin/support_path_tests
  // gives /x.
  EXPECT_EQ(utGetSpecialFolder<CSIDL_PROGRAM_FILES>().ToUtf8(),
            module.GetParent().GetParentUtf8());
  env.Set("FEEDWELL_PROGRAM_FILES", "/opt/programs");
  EXPECT_EQ(utGetSpecialFolder<CSIDL_PROGRAM_FILES>().ToUtf8(), "/opt/programs");
}

}  // namespace
