// The feedwell program under a file-size limit (ulimit -f) below the message queue's size, as a
// service manager or a shell may set one: no signal ends it; what the limit keeps it from writing
// is the error it explains, told as such.
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "testing/ChildProcess.h"
#include "testing/InterprocessIsolation.h"
#include "testing/ScopedEnvironment.h"
#include "testing/Slowdown.h"
#include "testing/TemporaryFolder.h"

namespace {

TEST(FeedwellUnderAFileSizeLimit, RunsAndTellsWhatTheLimitKeepsItFromWriting) {
  TemporaryFolder home;
  ScopedEnvironment environment;
  environment.SetHome(home.Native());
  environment.Set("XDG_CACHE_HOME", home.Native() + "/cache");
  const std::string temporary = home.WriteFile("tmp/.keep", "").parent_path().string();
  environment.Set("TMPDIR", temporary);
  InterprocessIsolation interprocess;
  std::string text;
  while (text.size() < (2 << 20)) text += "G0 X1\n";
  const std::string job = home.WriteFile("jobs/large.nc", text).string();
  const std::string output = home.Native() + "/feedwell.out";
  // 1 MiB, set in the child before it runs the program: the queue takes several of its 5 MiB
  // messages.
  ChildProcess feedwell({"/bin/sh", "-c",
                         std::string("exec prlimit --fsize=1048576 '") + FEEDWELL_PROGRAM + "' large.nc '" + job +
                             "' > '" + output + "' 2>&1"});

  const auto read = [&] { return TemporaryFolder::ReadFile(output); };
  const auto deadline = std::chrono::steady_clock::now() + ForThisBuild(std::chrono::seconds(60));
  while (feedwell.IsRunning() && read().find("Toolpath large.nc not loaded") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(feedwell.IsRunning()) << "status " << feedwell.WaitForExit().value_or(-1) << "\n" << read();
  const std::string log = read();
  EXPECT_NE(log.find("Cannot create the message queue"), std::string::npos) << log;
  const std::string limit = " (larger than the file-size limit of this process, 1048576 bytes (ulimit -f))";
  EXPECT_NE(log.find("Toolpath large.nc not loaded from " + job + ": there is no room for its copy: not in " +
                     home.Native() + "/cache/Feedwell" + limit + ", not in " + temporary + limit + ", not in memory" +
                     limit),
            std::string::npos)
      << log;
  feedwell.Signal(SIGTERM);
  EXPECT_EQ(feedwell.WaitForExit(std::chrono::seconds(30)), 0);
}

}  // namespace
