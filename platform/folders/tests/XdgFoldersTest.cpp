#include "platform/folders/XdgFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include "testing/ScopedEnvironment.h"
#include "testing/TemporaryFolder.h"

namespace {

TEST(XdgFolders, EnvironmentWinsWhenAbsolute) {
  ScopedEnvironment env;
  env.Set("HOME", "/home/tester");
  env.Set("XDG_DATA_HOME", "/data/here");
  env.Set("XDG_CONFIG_HOME", "relative/ignored");
  env.Set("XDG_CACHE_HOME", "/cache/here");
  EXPECT_EQ(platform::HomeFolder(), "/home/tester");
  EXPECT_EQ(platform::DataHomeFolder(), "/data/here");
  EXPECT_EQ(platform::ConfigHomeFolder(), "/home/tester/.config");
  EXPECT_EQ(platform::CacheHomeFolder(), "/cache/here");
  env.Unset("XDG_CACHE_HOME");
  EXPECT_EQ(platform::CacheHomeFolder(), "/home/tester/.cache");
  env.Unset("XDG_DATA_HOME");
  EXPECT_EQ(platform::DataHomeFolder(), "/home/tester/.local/share");
}

TEST(XdgFolders, HomeFallsBackToPasswordDatabase) {
  ScopedEnvironment env;
  env.Unset("HOME");
  const passwd* entry = ::getpwuid(::getuid());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(platform::HomeFolder(), entry->pw_dir);
}

TEST(XdgFolders, DocumentsFromUserDirs) {
  TemporaryFolder temp;
  ScopedEnvironment env;
  env.Set("HOME", temp.Native());
  env.Set("XDG_CONFIG_HOME", temp.Native() + "/cfg");
  EXPECT_EQ(platform::DocumentsFolder(), temp.Native() + "/Documents");

  temp.WriteFile("cfg/user-dirs.dirs",
                 "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  EXPECT_EQ(platform::DocumentsFolder(), temp.Native() + "/Dokumente");

  temp.WriteFile("cfg/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n");
  EXPECT_EQ(platform::DocumentsFolder(), "/srv/docs");

  temp.WriteFile("cfg/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/\"\n");
  EXPECT_EQ(platform::DocumentsFolder(), temp.Native() + "/Documents") << "disabled entry";
}

TEST(XdgFolders, ExecutablePathIsThisTest) {
  const std::string path = platform::ExecutablePath();
  EXPECT_EQ(boost::filesystem::path(path).filename().string(), "platform_folders_tests");
  EXPECT_TRUE(boost::filesystem::exists(path));
}

}  // namespace
