// The HTTP API while Feedwell's interprocess objects are in trouble: a queue busy with other
// senders, an object that cannot be made anew, a /dev/shm that another user filled. The real
// routes, queue and state, with the core's poll ticking as the main window's timer does; other
// programs are real processes. Jobs and commands from the network never pass through the queue.

#include <algorithm>
#include <filesystem>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "feedwell/core/ipc/InterprocessNames.h"
#include "feedwell/core/ipc/MachineStateMemory.h"
#include "feedwell/core/ipc/MessageQueue.h"
#include "feedwell/core/ipc/QueueLayout.h"
#include "feedwell/core/tests/CoreTestSupport.h"
#include "testing/ChildProcess.h"
#include "testing/LoopbackConnection.h"
#include "testing/OtherUser.h"
#include "testing/PrivateSharedMemory.h"
#include "testing/Slowdown.h"

namespace {

using namespace std::chrono_literals;

// A job of n lines.
std::string JobOfLines(std::size_t lines) {
  std::string job;
  job.reserve(lines * 6);
  for (std::size_t i = 0; i < lines; ++i) job += "G0 X1\n";
  return job;
}

class ObjectRecoveryTest : public CoreTest {
 protected:
  // The core with both objects, a machine at rest (which takes commands), and its HTTP API.
  void StartApi() {
    MakeAppWithController();
    ASSERT_TRUE(CreateMessageQueue());
    ASSERT_TRUE(CreateMachineStateMemory());
    WebInterfaceSettings web;
    web.Address = "127.0.0.1";
    web.Port = 0;
    ASSERT_TRUE(app_->StartWebInterface(web));
    told_ = app_->ErrorMessage.connect([this](const std::wstring& text) { told_texts_.push_back(text); });
  }

  std::string UploadRequest(const std::string& name, const std::string& job) const {
    const std::string body = "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + name +
                             "\"\r\n\r\n" + job + "\r\n--B--\r\n";
    return "POST /api/toolpath HTTP/1.1\r\n" + Host() +
           "Content-Type: multipart/form-data; boundary=B\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
  }
  std::string CommandRequest() const {
    const std::string body = "{\"commandName\": \"JogXPositive\"}";
    return "POST /api/command HTTP/1.1\r\n" + Host() + "Content-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
  }
  std::string StatusRequest() const { return "GET /api/status HTTP/1.1\r\n" + Host() + "\r\n"; }

  // Sends the request on a connection of its own (from the loopback address given, when one is).
  std::future<std::string> Send(std::string request, std::string from = {}) {
    const unsigned short port = app_->GetWebInterface()->Port();
    return std::async(std::launch::async, [port, request = std::move(request), from = std::move(from)] {
      try {
        LoopbackConnection connection(port, 0, from.empty() ? nullptr : from.c_str());
        connection.Send(request);
        return connection.ReadResponse(60s);
      } catch (const std::exception&) {
        return std::string();
      }
    });
  }
  // Ticks the poll until the answer is there.
  std::string Await(std::future<std::string>& answer) {
    while (answer.wait_for(10ms) != std::future_status::ready) app_->Poll();
    return answer.get();
  }
  std::string Ask(const std::string& request) {
    auto answer = Send(request);
    return Await(answer);
  }
  void PollFor(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + ForThisBuild(time);
    while (std::chrono::steady_clock::now() < end) {
      app_->Poll();
      std::this_thread::sleep_for(10ms);
    }
  }
  bool PollUntil(const std::function<bool()>& condition, std::chrono::seconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + ForThisBuild(limit);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      PollFor(50ms);
    }
    return true;
  }
  bool CurrentJobIs(const std::string& name) {
    return app_->GetQueue().GetCurrent() && app_->GetQueue().GetCurrent()->GetName() == name;
  }
  // How often the window was told that an object could not be made anew.
  int ToldNotMade() const {
    int count = 0;
    for (const std::wstring& text : told_texts_) {
      for (auto at = text.find(L"could not be made anew"); at != std::wstring::npos;
           at = text.find(L"could not be made anew", at + 1)) {
        ++count;
      }
    }
    return count;
  }

  std::string Host() const { return "Host: 127.0.0.1:" + std::to_string(app_->GetWebInterface()->Port()) + "\r\n"; }

  // A peer that holds a lock ("hold-queue-lock": the queue's own, "hold-lock": the state's) until
  // the release file exists (for good without one).
  std::unique_ptr<ChildProcess> HoldLock(const std::string& which, const std::string& release = {}) {
    const std::string held = home_.Native() + "/held";
    std::vector<std::string> command{FEEDWELL_IPC_PEER, which, held};
    if (!release.empty()) command.push_back(release);
    auto holder = std::make_unique<ChildProcess>(command);
    for (int i = 0; i < 2000 && !std::filesystem::exists(held); ++i) std::this_thread::sleep_for(ForThisBuild(5ms));
    EXPECT_TRUE(std::filesystem::exists(held));
    return holder;
  }

  std::vector<std::wstring> told_texts_;
  boost::signals2::scoped_connection told_;
};

// Another program holds the queue's lock for good: uploads and commands from the network, which
// never pass through the queue, are taken at once all the same.
TEST_F(ObjectRecoveryTest, UploadsAndCommandsDoNotWaitForAQueueLockThatAnotherProgramHolds) {
  StartApi();
  const auto holder = HoldLock("hold-queue-lock");
  const auto asked = std::chrono::steady_clock::now();
  auto upload = Send(UploadRequest("unqueued.nc", "G0 X1\n"));
  EXPECT_EQ(StatusOf(Await(upload)), 200);
  EXPECT_TRUE(PollUntil([&] { return CurrentJobIs("unqueued.nc"); }));
  auto command = Send(CommandRequest());
  const std::string text = Await(command);
  EXPECT_EQ(StatusOf(text), 200) << text;
  EXPECT_LT(std::chrono::steady_clock::now() - asked, ForThisBuild(3s));
  EXPECT_EQ(std::count_if(fake_->Calls.begin(), fake_->Calls.end(),
                          [](const std::string& call) { return call.rfind("Jog ", 0) == 0; }),
            1);
}

// While another program holds the state's lock, the status route answers with the state that the
// poll publishes, as it does once the lock is free again.
TEST_F(ObjectRecoveryTest, StatusWhileTheStateStaysLockedIsTheStateThatFeedwellPublishes) {
  StartApi();
  PollFor(100ms);
  auto holder = HoldLock("hold-lock");
  const std::string locked = Ask(StatusRequest());
  holder->Kill();
  holder->WaitForExit();
  ASSERT_TRUE(PollUntil([] {
    MachineState state;
    return ReadMachineState(state);
  }));
  const std::string free = Ask(StatusRequest());
  EXPECT_EQ(StatusOf(locked), 200) << locked;
  EXPECT_EQ(StatusOf(free), 200) << free;
  EXPECT_EQ(BodyOf(locked), BodyOf(free));
}

// Seven clients upload a job of the largest size at once, three times: each upload is taken, or
// refused as busy, never answered as an internal error.
TEST_F(ObjectRecoveryTest, SevenLargestUploadsAtOnceAreNeverAnsweredAsAnInternalError) {
  StartApi();
  const std::string job = JobOfLines((kQueueMessageSize - std::string("DATA\nbig.nc\n").size()) / 6);
  const std::string request = UploadRequest("big.nc", job);
  for (int round = 0; round < 3; ++round) {
    std::vector<std::future<std::string>> answers;
    for (int client = 0; client < 7; ++client) {
      answers.push_back(Send(request, "127.0.0." + std::to_string(11 + client)));
    }
    for (auto& answer : answers) {
      const std::string text = Await(answer);
      const int status = StatusOf(text);
      EXPECT_TRUE(status == 200 || status == 503) << text.substr(0, 200);
    }
  }
}

struct MissingCase {
  const char* name;
  bool queue;
};

void PrintTo(const MissingCase& c, std::ostream* out) { *out << c.name; }

class ObjectNotMadeAnew : public ObjectRecoveryTest, public ::testing::WithParamInterface<MissingCase> {};

// Another program of this user keeps a folder under the object's name, where it cannot be made
// anew: the window is told once while the core tries again, and goes on using the object it has.
// The status route answers with the state that the core publishes throughout; uploads, which never
// pass through the queue, are taken throughout; once the name is free, the object is made there
// again and hosts that open it by name reach it.
TEST_P(ObjectNotMadeAnew, IsToldOnceAndWorksAgainOnceItIsBack) {
  const bool queue = GetParam().queue;
  StartApi();
  const std::filesystem::path path = "/dev/shm/" + (queue ? MessageQueueName() : MachineStateMemoryName());
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  int uploads = 0;
  const auto request = [&] {
    return queue ? UploadRequest("after" + std::to_string(++uploads) + ".nc", "G0 X2\n") : StatusRequest();
  };
  // The poll's check finds it.
  app_->Poll();

  const std::string text = Ask(request());
  EXPECT_EQ(StatusOf(text), 200) << text;
  // Through a few of the core's tries.
  PollFor(2500ms);
  EXPECT_EQ(StatusOf(Ask(request())), 200);
  EXPECT_EQ(ToldNotMade(), 1);
  if (queue) {
    EXPECT_TRUE(PollUntil([&] { return CurrentJobIs("after2.nc"); }));
  }

  std::filesystem::remove(path);
  if (queue) {
    EXPECT_TRUE(PollUntil([&] { return SendQueueMessage("DATA\nqueued.nc\nG0 X3\n"); }, 10s));
    EXPECT_TRUE(PollUntil([&] { return CurrentJobIs("queued.nc"); }));
  } else {
    EXPECT_TRUE(PollUntil([] {
      MachineState state;
      return ReadMachineState(state);
    }, 10s));
    EXPECT_EQ(StatusOf(Ask(request())), 200);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ObjectNotMadeAnew,
                         ::testing::Values(MissingCase{"QueueAndUpload", true}, MissingCase{"StateAndStatus", false}),
                         [](const ::testing::TestParamInfo<MissingCase>& info) { return std::string(info.param.name); });

// Another user fills /dev/shm (a tmpfs of the test's own): uploads, whose copies never go there,
// are taken all the same, as the status is answered, and nothing is made anew or told.
TEST_F(ObjectRecoveryTest, UploadsWhileAnotherUserFillsSharedMemoryAreTaken) {
  if (!CanStartAsOtherUsers()) GTEST_SKIP() << "a tmpfs of its own and another user need root";
  // Room for the objects' memory, which they take when made, and a little more that the other
  // user fills.
  PrivateSharedMemory shm(QueueLayout(kQueueMessageSize, kQueueMaxMessages).Size + (32 << 20));
  StartApi();
  ASSERT_EQ(StatusOf(Ask(UploadRequest("before.nc", "G0 X1\n"))), 200);
  ChildProcess filler(AsUser(kOtherUser, {"dd", "if=/dev/zero", "of=/dev/shm/filler", "bs=1M", "status=none"}));
  ASSERT_TRUE(filler.WaitForExit(60s).has_value());

  const std::string job = JobOfLines(200000);
  const std::string text = Ask(UploadRequest("during.nc", job));
  EXPECT_EQ(StatusOf(text), 200) << text;
  EXPECT_TRUE(PollUntil([&] { return CurrentJobIs("during.nc"); }));
  EXPECT_EQ(StatusOf(Ask(StatusRequest())), 200);
  std::filesystem::remove("/dev/shm/filler");
  EXPECT_EQ(told_texts_.size(), 0u);
  // The core's threads end before the test's thread goes back to the computer's /dev/shm.
  app_.reset();
}

}  // namespace
