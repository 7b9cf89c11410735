#include "platform/folders/XdgFolders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include "testing/ScopedEnvironment.h"
#include "testing/Slowdown.h"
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

// A user-dirs.dirs that is no regular file (a FIFO, whose open would wait for a writer for ever) is
// not read: the documents folder is the default one, at once.
TEST(XdgFolders, AUserDirsThatIsAFifoIsNotWaitedFor) {
  TemporaryFolder temp;
  ScopedEnvironment env;
  env.Set("HOME", temp.Native());
  env.Set("XDG_CONFIG_HOME", temp.Native() + "/cfg");
  boost::filesystem::create_directories(temp.Path() / "cfg");
  const std::string fifo = temp.Native() + "/cfg/user-dirs.dirs";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::future<std::string> documents = std::async(std::launch::async, [] { return platform::DocumentsFolder(); });
  if (documents.wait_for(ForThisBuild(std::chrono::seconds(10))) != std::future_status::ready) {
    // The reader waits for a writer: one comes and goes, so that the test can end.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
    ADD_FAILURE() << "the documents folder waited in the open of the FIFO";
  }
  EXPECT_EQ(documents.get(), temp.Native() + "/Documents");
}

TEST(XdgFolders, ExecutablePathIsThisTest) {
  const std::string path = platform::ExecutablePath();
  EXPECT_EQ(boost::filesystem::path(path).filename().string(), "platform_folders_tests");
  EXPECT_TRUE(boost::filesystem::exists(path));
}

}  // namespace
