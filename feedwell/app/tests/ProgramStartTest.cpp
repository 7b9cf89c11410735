// The feedwell program's HTTP API from its first instant to its last: the program runs in a network
// of its own, so that its fixed port is its own, and a client asks for the status as fast as it can
// from the moment the program starts until it has ended.
#include <csignal>
#include <chrono>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "testing/ChildProcess.h"
#include "testing/InterprocessIsolation.h"
#include "testing/LoopbackConnection.h"
#include "testing/OtherUser.h"
#include "testing/PrivateNetwork.h"
#include "testing/ScopedEnvironment.h"
#include "testing/Slowdown.h"
#include "testing/TemporaryFolder.h"

namespace {

TEST(FeedwellProgramStart, StatusIsNeverAnInternalErrorWhileThePortListens) {
  if (!CanStartAsOtherUsers()) GTEST_SKIP() << "a network of its own needs root";
  TemporaryFolder home;
  ScopedEnvironment environment;
  environment.SetHome(home.Native());
  InterprocessIsolation interprocess;
  home.WriteFile("data/Feedwell/Feedwell.ini", "[Setup]\nWebInterface=true\n[MachineTool]\nController=Grbl\n");
  PrivateNetwork network;
  ChildProcess feedwell(
      {"/bin/sh", "-c", std::string("exec '") + FEEDWELL_PROGRAM + "' > '" + home.Native() + "/feedwell.out' 2>&1"});

  // The status is asked for until the program has ended: once it has answered 100 times, it is
  // sent an end signal, and it answers as ever until its port closes.
  std::map<int, int> answers;
  bool ending = false;
  const auto deadline = std::chrono::steady_clock::now() + ForThisBuild(std::chrono::seconds(60));
  while (feedwell.IsRunning() && std::chrono::steady_clock::now() < deadline) {
    if (!ending && answers[200] >= 100) {
      feedwell.Signal(SIGTERM);
      ending = true;
    }
    try {
      LoopbackConnection connection(8080);
      connection.Send("GET /api/status HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n\r\n");
      const int status = StatusOf(connection.ReadResponse());
      // A connection that the ending server closes unanswered is no answer.
      if (status != 0 || !ending) ++answers[status];
    } catch (const std::runtime_error&) {
      // Not listening yet, or no more.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  std::ostringstream seen;
  for (const auto& [status, count] : answers) seen << status << ": " << count << "\n";
  EXPECT_TRUE(ending) << seen.str() << TemporaryFolder::ReadFile(home.Path() / "feedwell.out");
  EXPECT_EQ(feedwell.WaitForExit(), 0);
  EXPECT_EQ(answers.size(), 1u) << seen.str() << TemporaryFolder::ReadFile(home.Path() / "feedwell.out");
  EXPECT_GE(answers[200], 100) << seen.str();
}

}  // namespace
