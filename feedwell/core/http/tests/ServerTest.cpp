#include "feedwell/core/http/Server.h"

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/system/DescriptorLimit.h"
#include "testing/LoopbackConnection.h"
#include "testing/RunCommand.h"
#include "testing/Slowdown.h"
#include "testing/TemporaryFolder.h"

namespace WebServerBase {
namespace {

using namespace std::chrono_literals;

void Answer(Response& response, const std::string& body) {
  response << "HTTP/1.1 200 OK\r\nContent-Length: " << body.size() << "\r\n\r\n" << body;
}

// An answer in parts, as large as no socket buffer holds, each part written once the one before
// has gone out.
constexpr std::size_t kBigBlock = 128 * 1024;
constexpr int kBigBlocks = 32;

void SendBigBlock(Response& response, int left) {
  response << std::string(kBigBlock, 'b');
  if (left > 1) response.Flush([left](Response& next) { SendBigBlock(next, left - 1); });
}

// Lets a test hold handlers inside their call until it opens the gate.
class Gate {
 public:
  void WaitOpen() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait_for(lock, ForThisBuild(20s), [this] { return open_; });
  }
  bool WaitForWaiting(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, ForThisBuild(20s), [&] { return waiting_ >= count; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int waiting_ = 0;
  bool open_ = false;
};

class ServerTest : public ::testing::Test {
 protected:
  // Short limits, so that the tests of expired timers end soon.
  virtual ServerSettings Settings() const {
    ServerSettings settings;
    settings.Address = "127.0.0.1";
    settings.Port = 0;
    settings.TimeoutRequest = 1s;
    settings.TimeoutAnswer = 2s;
    settings.BodyRateGrace = 1s;
    return settings;
  }

  void SetUp() override {
    server_ = std::make_unique<Server>(Settings());
    server_->Resource("^/hello$", "GET", [](Response& r, std::shared_ptr<Request>) { Answer(r, "hello"); });
    server_->Resource("^/echo$", "POST",
                         [](Response& r, std::shared_ptr<Request> q) { Answer(r, q->Content); });
    server_->Resource("^/match/([a-z]+)$", "GET",
                         [](Response& r, std::shared_ptr<Request> q) { Answer(r, q->PathMatch[1].str()); });
    server_->Resource("^/headers$", "GET", [](Response& r, std::shared_ptr<Request> q) {
      Answer(r, HeaderValue(q->Header, "X-Probe"));
    });
    server_->Resource("^/throw$", "GET",
                         [](Response&, std::shared_ptr<Request>) { throw std::runtime_error("handler failed"); });
    server_->Resource("^/big$", "GET", [](Response& r, std::shared_ptr<Request>) {
      r << "HTTP/1.1 200 OK\r\nContent-Length: " << kBigBlocks * kBigBlock << "\r\n\r\n";
      SendBigBlock(r, kBigBlocks);
    });
    server_->Resource("^/gate$", "GET", [this](Response& r, std::shared_ptr<Request>) {
      gate_.WaitOpen();
      Answer(r, "through");
    });
    server_->Resource("^/small$", "POST",
                         [](Response& r, std::shared_ptr<Request> q) { Answer(r, q->Content); }, 10);
    // Refuses any request that says "X-Refuse", before its body is read.
    server_->Resource(
        "^/checked$", "POST", [](Response& r, std::shared_ptr<Request> q) { Answer(r, q->Content); }, 1 << 30,
        [](const Request& q) { return q.Header.count("X-Refuse") != 0 ? 403 : 0; });
    // Awaits an answer that the test gives (awaited_, with the request's X-Probe), for a minute at
    // most.
    server_->Resource("^/await$", "GET", [this](Response& r, std::shared_ptr<Request> q) {
      const Response::Completion completion = r.Await(60s, [] {});
      const std::lock_guard<std::mutex> lock(awaitedMutex_);
      awaited_.emplace_back(HeaderValue(q->Header, "X-Probe"), completion);
    });
    // Awaits an answer that nobody gives, and at its bound answers it itself, twice.
    server_->Resource("^/bounded$", "GET", [](Response& r, std::shared_ptr<Request>) {
      auto completion = std::make_shared<Response::Completion>();
      *completion = r.Await(100ms, [completion] {
        completion->Answer([](Response& answer) { Answer(answer, "at its bound"); });
        completion->Answer([](Response& answer) { Answer(answer, "twice"); });
      });
    });
    server_->DefaultResource("GET", [](Response& r, std::shared_ptr<Request> q) { Answer(r, "default " + q->Path); });
    port_ = server_->Port();
    running_ = std::async(std::launch::async, [this] { server_->Start(); });
  }

  void TearDown() override {
    gate_.Open();
    server_->Stop();
    ASSERT_EQ(running_.wait_for(ForThisBuild(20s)), std::future_status::ready) << "the server did not stop";
    server_.reset();
  }

  // A new connection still gets its answer: the server survived what the test did.
  void ExpectStillServing() {
    LoopbackConnection connection(port_);
    connection.Send("GET /hello HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(BodyOf(connection.ReadResponse()), "hello");
  }

  // The completions of the answers awaited so far.
  std::size_t Awaited() {
    const std::lock_guard<std::mutex> lock(awaitedMutex_);
    return awaited_.size();
  }
  // The X-Probe of the request awaited so, and its completion.
  std::pair<std::string, Response::Completion> AwaitedAnswer(std::size_t index) {
    const std::lock_guard<std::mutex> lock(awaitedMutex_);
    return awaited_.at(index);
  }

  std::unique_ptr<Server> server_;
  unsigned short port_ = 0;
  std::future<void> running_;
  Gate gate_;
  std::mutex awaitedMutex_;
  std::vector<std::pair<std::string, Response::Completion>> awaited_;
};

TEST_F(ServerTest, AnswersWithCurl) {
  std::string output;
  ASSERT_EQ(RunCommand("curl -s --max-time 10 http://127.0.0.1:" + std::to_string(port_) + "/hello", output), 0);
  EXPECT_EQ(output, "hello");
  ASSERT_EQ(RunCommand("curl -s --max-time 10 http://127.0.0.1:" + std::to_string(port_) + "/match/abc", output), 0);
  EXPECT_EQ(output, "abc");
  ASSERT_EQ(RunCommand("curl -s --max-time 10 http://127.0.0.1:" + std::to_string(port_) + "/other?q", output), 0);
  EXPECT_EQ(output, "default /other?q");
}

TEST_F(ServerTest, CurlPostsABodyByteForByte) {
  TemporaryFolder folder;
  std::string body;
  for (int i = 0; i < 20000; ++i) body += static_cast<char>(i * 7 % 256);
  const auto file = folder.WriteFile("body.bin", body);
  std::string output;
  // Curl asks "Expect: 100-continue" for a body of this size and waits for the interim answer.
  ASSERT_EQ(RunCommand("curl -s --max-time 10 --expect100-timeout 8 --data-binary @" + ShellQuote(file.string()) +
                           " http://127.0.0.1:" + std::to_string(port_) + "/echo",
                       output),
            0);
  EXPECT_EQ(output, body);
}

TEST_F(ServerTest, FlushedAnswerArrivesWhole) {
  std::string output;
  ASSERT_EQ(RunCommand("curl -s --max-time 10 http://127.0.0.1:" + std::to_string(port_) + "/big", output), 0);
  EXPECT_TRUE(output == std::string(kBigBlocks * kBigBlock, 'b')) << output.size() << " bytes";
}

TEST_F(ServerTest, Http11KeepsTheConnectionForTheNextRequest) {
  LoopbackConnection connection(port_);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(connection.Send("GET /hello HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(BodyOf(connection.ReadResponse()), "hello") << i;
  }
  // Idle after the answer: the request timeout closes the connection.
  std::string rest;
  EXPECT_TRUE(connection.WaitForClose(rest));
  EXPECT_EQ(rest, "");
}

// A head begun and not whole within its time is answered with the reason; a connection that sent
// nothing is closed unanswered.
TEST_F(ServerTest, HeadsThatDoNotArriveInTimeAreAnswered408) {
  LoopbackConnection partial(port_);
  ASSERT_TRUE(partial.Send("GET /hello HTTP/1.1\r\nHost: x\r\n"));
  std::string received;
  EXPECT_TRUE(partial.WaitForClose(received));
  EXPECT_EQ(StatusOf(received), 408) << received;
  EXPECT_EQ(BodyOf(received), "Request Timeout: the request head must arrive whole within 1 second\n");

  LoopbackConnection silent(port_);
  EXPECT_TRUE(silent.WaitForClose(received));
  EXPECT_EQ(received, "");
  ExpectStillServing();
}

// Limits far beyond the test's own waits: a connection that closes was closed on purpose.
class PatientServerTest : public ServerTest {
 protected:
  ServerSettings Settings() const override {
    ServerSettings settings = ServerTest::Settings();
    settings.TimeoutRequest = 300s;
    settings.TimeoutAnswer = 300s;
    settings.BodyRateGrace = 0s;
    settings.StalledBody = 300s;
    return settings;
  }
};

// A budget of 1 MiB for the bodies being received at once, and three connections a client.
class BoundedServerTest : public PatientServerTest {
 protected:
  ServerSettings Settings() const override {
    ServerSettings settings = PatientServerTest::Settings();
    settings.MaxBodyBytes = 1 << 20;
    settings.MaxConnectionsPerClient = 3;
    return settings;
  }

  // A client address of its own for each connection of the budget's tests, which the limit of
  // connections a client must not cut short (a refused connection lingers for a moment).
  std::string NextClient() {
    ++clients_;
    return "127.1." + std::to_string(clients_ / 250) + "." + std::to_string(clients_ % 250 + 1);
  }

  // An upload of that length from the client: its head, which asks to be told before the body is
  // sent, and once the server has taken it (and holds the body's share of the budget) the body's
  // first byte. answer gets the server's first answer: "100 Continue", or the refusal.
  std::unique_ptr<LoopbackConnection> Upload(std::size_t length, const std::string& from, std::string& answer) {
    auto connection = std::make_unique<LoopbackConnection>(port_, 0, from.c_str());
    EXPECT_TRUE(connection->Send("POST /checked HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: " +
                                 std::to_string(length) + "\r\n\r\n"));
    answer = connection->ReadResponse();
    if (StatusOf(answer) == 100) {
      EXPECT_TRUE(connection->Send("b"));
    }
    return connection;
  }

  // An upload from a client of its own, which the server takes: asked again while the budget is
  // busy, since the share of a body just answered comes back on the server's thread a moment after
  // the client has read the answer.
  std::unique_ptr<LoopbackConnection> Upload(std::size_t length) {
    std::string answer;
    for (int attempt = 0; attempt < 200; ++attempt) {
      auto connection = Upload(length, NextClient(), answer);
      if (StatusOf(answer) != 503) {
        EXPECT_EQ(StatusOf(answer), 100) << "an upload was not taken";
        return connection;
      }
      std::this_thread::sleep_for(ForThisBuild(20ms));
    }
    ADD_FAILURE() << "the budget stayed busy";
    return nullptr;
  }

  // Repeats an upload from the client (from a client of its own each time, when none is given)
  // until it is taken and answered: a closed connection gives its share back on its own thread.
  bool Taken(std::size_t length, const std::string& from = {}) {
    for (int attempt = 0; attempt < 200; ++attempt) {
      std::string answer;
      auto connection = Upload(length, from.empty() ? NextClient() : from, answer);
      if (StatusOf(answer) == 100 && connection->Send(std::string(length - 1, 'b')) &&
          StatusOf(connection->ReadResponse()) == 200) {
        return true;
      }
      std::this_thread::sleep_for(ForThisBuild(20ms));
    }
    return false;
  }

  bool Refused(std::size_t length, const std::string& from) {
    std::string answer;
    Upload(length, from, answer);
    return StatusOf(answer) == 503;
  }

  // A new connection is answered again, once the server has seen that one of its connections went.
  bool ServedAgain(const char* from = nullptr) {
    for (int attempt = 0; attempt < 200; ++attempt) {
      LoopbackConnection again(port_, 0, from);
      again.Send("GET /hello HTTP/1.1\r\nHost: x\r\n\r\n");
      if (BodyOf(again.ReadResponse(1s)) == "hello") return true;
      std::this_thread::sleep_for(ForThisBuild(10ms));
    }
    return false;
  }

  int clients_ = 0;
};

TEST_F(BoundedServerTest, BodiesBeyondTheBudgetAreRefusedBeforeTheirBody) {
  std::string answer;
  auto first = Upload(700000, "127.0.0.2", answer);
  ASSERT_EQ(StatusOf(answer), 100);
  // Beyond what is left, from a client whose other body keeps its room: refused at once, the body
  // never asked for.
  Upload(400000, "127.0.0.2", answer);
  // The busy answer: when to ask again, and why.
  EXPECT_EQ(StatusOf(answer), 503);
  EXPECT_NE(answer.find("\r\nRetry-After: 1\r\n"), std::string::npos) << answer;
  EXPECT_EQ(BodyOf(answer), "Service Unavailable: the bodies being received take all the room they are given\n");
  // Within it.
  auto fits = Upload(300000);
  ASSERT_TRUE(fits->Send(std::string(299999, 'b')));
  EXPECT_EQ(BodyOf(fits->ReadResponse()).size(), 300000u);

  // The first one finishes; its share comes back with its answer.
  ASSERT_TRUE(first->Send(std::string(699999, 'b')));
  EXPECT_EQ(BodyOf(first->ReadResponse()).size(), 700000u);
  EXPECT_TRUE(Taken(1 << 20));

  // An upload that is given up before its body ends gives its share back too.
  Upload(1 << 20).reset();
  EXPECT_TRUE(Taken(1 << 20));
  // A body the server does not take at all costs nothing of the budget.
  LoopbackConnection tooLarge(port_, 0, NextClient().c_str());
  ASSERT_TRUE(tooLarge.Send("POST /small HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n"));
  EXPECT_EQ(StatusOf(tooLarge.ReadResponse()), 413);
  EXPECT_TRUE(Taken(1 << 20));
}

TEST_F(BoundedServerTest, ConnectionsOfOneClientAreLimited) {
  std::vector<std::unique_ptr<LoopbackConnection>> open;
  for (int i = 0; i < 3; ++i) {
    open.push_back(std::make_unique<LoopbackConnection>(port_));
    ASSERT_TRUE(open.back()->Send("GET /hello HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(BodyOf(open.back()->ReadResponse()), "hello");
  }
  LoopbackConnection fourth(port_);
  std::string received;
  EXPECT_TRUE(fourth.WaitForClose(received, 5s)) << "a fourth connection of one client was kept";
  EXPECT_EQ(received, "");

  LoopbackConnection otherClient(port_, 0, "127.0.0.2");
  ASSERT_TRUE(otherClient.Send("GET /hello HTTP/1.1\r\nHost: x\r\n\r\n"));
  EXPECT_EQ(BodyOf(otherClient.ReadResponse()), "hello");

  // Once one of the three has gone, the client is served again.
  open.pop_back();
  EXPECT_TRUE(ServedAgain());
}

// Four connections in all.
class CrowdedServerTest : public BoundedServerTest {
 protected:
  ServerSettings Settings() const override {
    ServerSettings settings = BoundedServerTest::Settings();
    settings.MaxConnections = 4;
    return settings;
  }

  // A connection of a client of its own that has been answered once and waits for its next request.
  // The server counts it idle on one of its threads once the answer's write has ended, which may be
  // a moment after the client has read it: the pause keeps the connections idle in the test's order.
  std::unique_ptr<LoopbackConnection> Idle() {
    auto connection = std::make_unique<LoopbackConnection>(port_, 0, NextClient().c_str());
    EXPECT_TRUE(connection->Send("GET /hello HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(BodyOf(connection->ReadResponse()), "hello");
    std::this_thread::sleep_for(ForThisBuild(100ms));
    return connection;
  }

};

bool ClosedBy(LoopbackConnection& connection, std::chrono::milliseconds limit) {
  std::string received;
  return connection.WaitForClose(received, limit) && received.empty();
}

TEST_F(CrowdedServerTest, TheConnectionIdleLongestMakesRoom) {
  auto oldest = Idle();
  auto underWay = Upload(10);
  auto older = Idle();
  auto newest = Idle();

  auto fifth = Idle();
  EXPECT_TRUE(ClosedBy(*oldest, 10s)) << "the connection idle longest kept its place";
  EXPECT_FALSE(ClosedBy(*older, 100ms));
  // The upload under way, older than both, keeps its place.
  auto sixth = Idle();
  EXPECT_TRUE(ClosedBy(*older, 10s)) << "the next idle connection kept its place";
  EXPECT_FALSE(ClosedBy(*newest, 100ms));
  ASSERT_TRUE(underWay->Send("123456789"));
  EXPECT_EQ(BodyOf(underWay->ReadResponse()), "b123456789");
}

// A connection whose error answer has gone out waits only for its client to close it.
TEST_F(CrowdedServerTest, ConnectionsAfterAnErrorAnswerMakeRoom) {
  std::vector<std::unique_ptr<LoopbackConnection>> answered;
  for (int i = 0; i < 4; ++i) {
    answered.push_back(std::make_unique<LoopbackConnection>(port_, 0, NextClient().c_str()));
    ASSERT_TRUE(answered.back()->Send("GARBAGE\r\n\r\n"));
    EXPECT_EQ(StatusOf(answered.back()->ReadResponse()), 400);
  }
  auto fifth = Idle();
  EXPECT_TRUE(ClosedBy(*answered.front(), 10s));
}

TEST_F(CrowdedServerTest, RequestsUnderWayKeepTheirPlaces) {
  std::vector<std::unique_ptr<LoopbackConnection>> uploads;
  for (int i = 0; i < 4; ++i) uploads.push_back(Upload(10));
  const std::string another = NextClient();
  LoopbackConnection fifth(port_, 0, another.c_str());
  EXPECT_TRUE(ClosedBy(fifth, 5s)) << "a fifth connection was kept";

  uploads.pop_back();
  EXPECT_TRUE(ServedAgain(another.c_str()));
  for (auto& upload : uploads) {
    ASSERT_TRUE(upload->Send("123456789"));
    EXPECT_EQ(BodyOf(upload->ReadResponse()), "b123456789");
  }
}

// A body must arrive at 1 KiB a second on average, after a grace of two seconds (a fifth of the
// API's, more in a slower build); an answer must be made and sent within a second, less than the
// bodies below take to arrive.
class SlowBodyServerTest : public BoundedServerTest {
 protected:
  static constexpr std::chrono::milliseconds kGrace = ForThisBuild(std::chrono::milliseconds(2000));

  ServerSettings Settings() const override {
    ServerSettings settings = BoundedServerTest::Settings();
    settings.MinBodyRate = 1024;
    settings.BodyRateGrace = kGrace;
    settings.TimeoutAnswer = 1s;
    return settings;
  }

  // The connection was answered 408 with the reason, and closed, within the limit; elapsed gets the
  // time after its head at which the server cut it, as the reason tells.
  static ::testing::AssertionResult CutForItsRate(LoopbackConnection& connection, std::chrono::milliseconds limit,
                                                  std::chrono::milliseconds* elapsed = nullptr) {
    std::string received;
    if (!connection.WaitForClose(received, limit)) return ::testing::AssertionFailure() << "still open";
    const std::string reason = "Request Timeout: the body must arrive at 1024 bytes a second or more on average, "
                               "counted in whole seconds from its head; ";
    const std::string body = BodyOf(received);
    const auto in = body.rfind(" arrived in ");
    if (StatusOf(received) != 408 || body.rfind(reason, 0) != 0 || in == std::string::npos) {
      return ::testing::AssertionFailure() << "answered " << received;
    }
    if (elapsed != nullptr) *elapsed = std::chrono::milliseconds(std::atoll(body.c_str() + in + 12));
    return ::testing::AssertionSuccess() << body;
  }

  // Sends what the schedule (the bytes it has sent by each time from now) asks, by the clock, until
  // its end: a sender that wakes late sends what it owes, as a client's buffered stream does.
  static ::testing::AssertionResult SendOnSchedule(LoopbackConnection& connection,
                                                   const std::function<std::size_t(std::chrono::milliseconds)>& sent,
                                                   std::chrono::milliseconds end) {
    const auto start = std::chrono::steady_clock::now();
    std::size_t done = 0;
    for (;;) {
      const auto now =
          std::min(end, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start));
      const std::size_t due = sent(now);
      if (due > done && !connection.Send(std::string(due - done, 'b'))) {
        return ::testing::AssertionFailure() << "the server stopped taking it after " << now.count() << " ms";
      }
      done = std::max(done, due);
      if (now == end) return ::testing::AssertionSuccess();
      std::this_thread::sleep_for(20ms);
    }
  }
};

TEST_F(SlowBodyServerTest, BodiesBelowTheRateAreCutWithTheReasonAndTheirShareGoesBack) {
  auto stalled = Upload(1 << 20);
  EXPECT_TRUE(CutForItsRate(*stalled, 20s)) << "a body that sends nothing";
  EXPECT_TRUE(Taken(1 << 20));

  // A byte now and then keeps no body alive.
  auto trickle = Upload(1 << 20);
  const auto giveUp = std::chrono::steady_clock::now() + ForThisBuild(20s);
  while (std::chrono::steady_clock::now() < giveUp && trickle->Send("b") && trickle->ReadSome(1, 200ms) == 0) {
  }
  EXPECT_TRUE(CutForItsRate(*trickle, 10s)) << "a body that sends a byte every 200 ms";
  EXPECT_TRUE(Taken(1 << 20));
}

// The honest clients that a rate judged over each window alone cut: one that sent much at once and
// then stalled, at 3.2 KiB a second on average, and one at 2 KiB a second with one pause. Their
// times are those seen with the API's grace of 10 s, scaled to this one. Each is ahead of the
// floor, and taken whole.
TEST_F(SlowBodyServerTest, BodiesAheadOfTheFloorKeepTheirCreditThroughAPause) {
  const auto seen = [](int seconds) { return seconds * kGrace / 10; };
  // 64 seconds' worth of the floor (64 KiB at the API's scale; its first byte went with its head),
  // nothing for 21 seconds, then its last byte.
  const std::size_t aheadLength = static_cast<std::size_t>(seen(64).count()) * 1024 / 1000 + 1;
  auto ahead = Upload(aheadLength);
  ASSERT_TRUE(SendOnSchedule(*ahead, [&](auto at) { return at < seen(21) ? aheadLength - 2 : aheadLength - 1; },
                             seen(21)));
  const std::string aheadAnswer = ahead->ReadResponse();
  EXPECT_EQ(StatusOf(aheadAnswer), 200) << aheadAnswer;
  EXPECT_EQ(BodyOf(aheadAnswer).size(), aheadLength);

  // 2 KiB a second with a pause of 7 seconds, which one window of the grace's length holds whole,
  // then its last byte.
  const auto pauseFrom = seen(13);
  const auto pause = seen(7);
  const auto end = seen(30);
  const auto atTwiceTheFloor = [](std::chrono::milliseconds span) {
    return static_cast<std::size_t>(span.count()) * 2048 / 1000;
  };
  const std::size_t pausedLength = atTwiceTheFloor(end - pause) + 1;
  auto paused = Upload(pausedLength);
  ASSERT_TRUE(SendOnSchedule(*paused,
                             [&](std::chrono::milliseconds at) {
                               const auto sending = at < pauseFrom ? at : std::max(pauseFrom, at - pause);
                               return std::min(atTwiceTheFloor(sending), pausedLength - 2);
                             },
                             end));
  ASSERT_TRUE(paused->Send("b"));
  const std::string pausedAnswer = paused->ReadResponse();
  EXPECT_EQ(StatusOf(pausedAnswer), 200) << pausedAnswer;
  EXPECT_EQ(BodyOf(pausedAnswer).size(), pausedLength);
}

// Credit runs out: a body that sent 4 KiB at once and then stalls is cut once its average has
// fallen below the floor (four seconds after its head, or the grace), and not before.
TEST_F(SlowBodyServerTest, BodiesThatStallBelowTheFloorAreCutOnceTheirCreditIsSpent) {
  auto stalled = Upload(1 << 20);
  ASSERT_TRUE(stalled->Send(std::string(4 * 1024 - 1, 'b')));
  std::chrono::milliseconds elapsed{};
  EXPECT_TRUE(CutForItsRate(*stalled, 20s, &elapsed));
  EXPECT_GE(elapsed, std::max(kGrace, std::chrono::milliseconds(4000)));
  EXPECT_TRUE(Taken(1 << 20));
}

// A client that sends exactly 1 KiB a second, in one burst a second (the first with its head, each
// later one a little late, as a client's timer wakes), keeps the rate as it is stated: taken whole.
TEST_F(SlowBodyServerTest, BodiesSentAtTheRateInOneBurstASecondAreTaken) {
  const auto late = std::chrono::milliseconds(50);
  const auto end = kGrace + std::chrono::seconds(3);
  // The bursts after the first, sent by then.
  const auto later = [&](std::chrono::milliseconds at) {
    return at < 1s + late ? 0 : static_cast<std::size_t>((at - late) / 1s);
  };
  const std::size_t length = 1024 * (1 + later(end)) + 1;
  auto bursts = Upload(length);
  // Its first byte went with its head: the rest of the first burst at once.
  ASSERT_TRUE(SendOnSchedule(*bursts, [&](auto at) { return 1024 * (1 + later(at)) - 1; }, end));
  ASSERT_TRUE(bursts->Send("b"));
  const std::string answer = bursts->ReadResponse();
  EXPECT_EQ(StatusOf(answer), 200) << answer;
  EXPECT_EQ(BodyOf(answer).size(), length);
}

TEST_F(SlowBodyServerTest, BodiesAtTheRateAreReadToTheirEndHoweverLongTheyTake) {
  // Ten times the rate, for two windows, four times as long as an answer may take.
  const std::size_t piece = 1024;
  const int pieces = 40;
  auto steady = Upload(pieces * piece + 1);
  for (int i = 0; i < pieces; ++i) {
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(steady->Send(std::string(piece, 'b')));
  }
  EXPECT_EQ(BodyOf(steady->ReadResponse()).size(), pieces * piece + 1);

  // Less than the rate's worth, but the rest of the body, within a window.
  auto small = Upload(8);
  for (int i = 0; i < 7; ++i) {
    std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(small->Send("b"));
  }
  EXPECT_EQ(BodyOf(small->ReadResponse()), "bbbbbbbb");
}

// Bodies stall after a second without bytes, and no rate ends them.
class StallingBodyServerTest : public BoundedServerTest {
 protected:
  ServerSettings Settings() const override {
    ServerSettings settings = BoundedServerTest::Settings();
    settings.BodyRateGrace = 0s;
    settings.StalledBody = 1s;
    return settings;
  }

  // An upload from the client, which the server takes.
  std::unique_ptr<LoopbackConnection> UploadFrom(const std::string& client, std::size_t length) {
    std::string answer;
    auto connection = Upload(length, client, answer);
    EXPECT_EQ(StatusOf(answer), 100) << "the upload from " << client << " was not taken";
    return connection;
  }

  // Sends a byte of the body every 20 ms for as long as it lives, so the body never stalls.
  class KeepsComing {
   public:
    explicit KeepsComing(LoopbackConnection& body)
        : sender_([this, &body] {
            while (sending_ && body.Send("b")) std::this_thread::sleep_for(20ms);
          }) {}
    ~KeepsComing() {
      sending_ = false;
      sender_.join();
    }

   private:
    std::atomic<bool> sending_{true};
    std::thread sender_;
  };

  // The stalled upload made room within the limit: answered 408 with the reason, and closed.
  static bool MadeRoom(LoopbackConnection& connection, std::chrono::milliseconds limit) {
    std::string received;
    return connection.WaitForClose(received, limit) && StatusOf(received) == 408 &&
           BodyOf(received) ==
               "Request Timeout: nothing of the body arrived for 1 second, and the room it held went to another "
               "connection\n";
  }
  // How many of the uploads made room.
  static int MadeRoomOf(std::vector<std::unique_ptr<LoopbackConnection>>& uploads) {
    int ended = 0;
    for (auto& upload : uploads) ended += MadeRoom(*upload, 100ms) ? 1 : 0;
    return ended;
  }
};

TEST_F(StallingBodyServerTest, StalledBodiesMakeRoomForAClientThatHoldsNone) {
  auto longest = UploadFrom("127.0.0.2", 600000);
  // A second apart, so that the first has stalled the longer however late the server reads its byte.
  std::this_thread::sleep_for(1s);
  auto later = UploadFrom("127.0.0.3", 400000);
  std::this_thread::sleep_for(1500ms);  // at least as long as a body takes to stall
  EXPECT_TRUE(Taken(300000, "127.0.0.4")) << "stalled bodies kept the budget from a client that holds none";
  EXPECT_TRUE(MadeRoom(*longest, 10s)) << "the body stalled longest was kept";
  EXPECT_FALSE(MadeRoom(*later, 100ms));
}

// A stalled body gives way to a new upload from any client, its own included (every local program
// shares 127.0.0.1), before any body that keeps coming does; a client whose body keeps coming takes
// no other's room.
TEST_F(StallingBodyServerTest, StalledBodiesGiveWayToAnyClientBeforeBodiesThatKeepComing) {
  auto coming = UploadFrom("127.0.0.2", 700000);
  std::optional<KeepsComing> sender{std::in_place, *coming};
  auto stalled = UploadFrom("127.0.0.3", 300000);
  std::this_thread::sleep_for(1500ms);  // at least as long as a body takes to stall

  // From the client whose body keeps coming: refused, and the stalled body is left alone.
  EXPECT_TRUE(Refused(300000, "127.0.0.2"));
  EXPECT_FALSE(MadeRoom(*stalled, 100ms));
  // What the stalled body frees is enough, for its own client too; the body that keeps coming
  // keeps its room.
  EXPECT_TRUE(Taken(300000, "127.0.0.3")) << "a stalled body kept the budget from its own client";
  EXPECT_TRUE(MadeRoom(*stalled, 10s));
  sender.reset();
  EXPECT_FALSE(ClosedBy(*coming, 100ms)) << "a body that keeps coming was ended for a stalled one's room";
}

// The budget's room held by other clients' stalled bodies goes only to a client that holds none once
// its own stalled bodies made room: clients with bodies under way would otherwise take it from each
// other in turn, each fresh body stalling and giving way again, and never leave enough for a large one.
TEST_F(StallingBodyServerTest, OtherClientsStalledBodiesMakeRoomOnlyForAClientThatHoldsNone) {
  auto stalled = UploadFrom("127.0.0.2", 500000);
  auto coming = UploadFrom("127.0.0.3", 500000);
  std::optional<KeepsComing> sender{std::in_place, *coming};
  std::this_thread::sleep_for(1500ms);  // at least as long as a body takes to stall

  EXPECT_TRUE(Refused(300000, "127.0.0.3")) << "a client with a body under way took another's stalled one";
  EXPECT_FALSE(MadeRoom(*stalled, 100ms));
  EXPECT_TRUE(Taken(300000, "127.0.0.4")) << "a stalled body kept the budget from a client that holds none";
  EXPECT_TRUE(MadeRoom(*stalled, 10s));
  sender.reset();
  EXPECT_FALSE(ClosedBy(*coming, 100ms)) << "a body that keeps coming was ended";
}

// One client address may hold 600000 bytes of the budget.
class StallingShareServerTest : public StallingBodyServerTest {
 protected:
  ServerSettings Settings() const override {
    ServerSettings settings = StallingBodyServerTest::Settings();
    settings.MaxBodyBytesPerClient = 600000;
    return settings;
  }
};

// A client whose share is taken by a stalled body of its own: the stalled body gives way to the
// client's new upload, the one stalled longest first; one that keeps coming keeps its share.
TEST_F(StallingShareServerTest, AClientsStalledBodyGivesWayToItsNewUpload) {
  auto first = UploadFrom("127.0.0.2", 200000);
  // A second apart, so that the first has stalled the longer however late the server reads its byte.
  std::this_thread::sleep_for(1s);
  auto second = UploadFrom("127.0.0.2", 200000);
  std::this_thread::sleep_for(1500ms);  // at least as long as a body takes to stall
  EXPECT_TRUE(Taken(300000, "127.0.0.2")) << "the client's stalled bodies kept its share from it";
  EXPECT_TRUE(MadeRoom(*first, 10s)) << "the body stalled longest was kept";
  EXPECT_FALSE(MadeRoom(*second, 100ms));

  std::optional<KeepsComing> sender{std::in_place, *second};
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(Refused(500000, "127.0.0.2")) << "beyond the share that a body that keeps coming holds";
  sender.reset();
  EXPECT_FALSE(ClosedBy(*second, 100ms)) << "a body that keeps coming was ended";
}

// Four places, each taken by a body that stalls after a second.
class CrowdedStallingServerTest : public StallingBodyServerTest {
 protected:
  ServerSettings Settings() const override {
    ServerSettings settings = StallingBodyServerTest::Settings();
    settings.MaxConnections = 4;
    return settings;
  }

  // Each place taken by a stalled body, from a client of its own, the first from 127.0.0.2.
  std::vector<std::unique_ptr<LoopbackConnection>> StallAllPlaces() {
    std::vector<std::unique_ptr<LoopbackConnection>> stalled;
    for (int i = 0; i < 4; ++i) stalled.push_back(UploadFrom("127.0.0." + std::to_string(i + 2), 10));
    std::this_thread::sleep_for(1500ms);  // at least as long as a body takes to stall
    return stalled;
  }
};

// When every place is taken by a stalled body, a new connection from any client takes the place of
// one: a client's own included.
TEST_F(CrowdedStallingServerTest, StalledBodiesMakeRoomForAClientWithoutConnections) {
  auto stalled = StallAllPlaces();
  EXPECT_TRUE(ServedAgain("127.0.0.9")) << "stalled bodies shut out a client without connections";
  EXPECT_EQ(MadeRoomOf(stalled), 1);
}

TEST_F(CrowdedStallingServerTest, StalledBodiesMakeRoomForAClientThatHoldsOne) {
  auto stalled = StallAllPlaces();
  EXPECT_TRUE(ServedAgain("127.0.0.2")) << "stalled bodies shut out a client that holds one of them";
  EXPECT_EQ(MadeRoomOf(stalled), 1);
}

// And so does a connection beyond its client's own three places.
TEST_F(StallingBodyServerTest, AClientsStalledBodiesMakeRoomForItsNewConnection) {
  std::vector<std::unique_ptr<LoopbackConnection>> stalled;
  for (int i = 0; i < 3; ++i) stalled.push_back(UploadFrom("127.0.0.2", 10));
  std::this_thread::sleep_for(1500ms);  // at least as long as a body takes to stall
  EXPECT_TRUE(ServedAgain("127.0.0.2")) << "a client's stalled bodies kept its places from it";
  EXPECT_EQ(MadeRoomOf(stalled), 1);
}

// Bodies that keep coming above the floor of 1 KiB a second (after a grace of two seconds), at
// paces judged over their last two seconds; a client may take the room of such bodies once in
// three seconds.
class PacedBodyServerTest : public BoundedServerTest {
 protected:
  static constexpr std::chrono::milliseconds kTakeEvery = ForThisBuild(std::chrono::milliseconds(3000));

  ServerSettings Settings() const override {
    ServerSettings settings = BoundedServerTest::Settings();
    settings.MinBodyRate = 1024;
    settings.BodyRateGrace = ForThisBuild(std::chrono::milliseconds(2000));
    settings.StalledBody = 5s;
    settings.BodyPaceWindow = 2s;
    settings.TakeFromComingBodiesEvery = kTakeEvery;
    settings.MaxConnectionsPerClient = 8;
    return settings;
  }

  // A body under way from the client: its head, and once the server took it, its first sent bytes
  // at once (at least its first byte); then, on a thread of its own, what the pace asks, by the
  // clock (a sender that wakes late sends what it owes), but never its last byte, so it never ends.
  class Body {
   public:
    Body(PacedBodyServerTest& test, const std::string& client, std::size_t length, std::size_t first,
         std::size_t bytesASecond)
        : length_(length), connection_(test.Upload(length, client, answer_)) {
      if (!Taken()) return;
      EXPECT_TRUE(connection_->Send(std::string(first - 1, 'b')));
      sent_ = first;
      sender_ = std::thread([this, first, bytesASecond] {
        const auto start = std::chrono::steady_clock::now();
        while (sending_) {
          const auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
          const auto due = std::min(length_ - 1, first + static_cast<std::size_t>(elapsed * bytesASecond));
          if (due > sent_ && !connection_->Send(std::string(due - sent_, 'b'))) return;
          sent_ = std::max(sent_, due);
          std::this_thread::sleep_for(20ms);
        }
      });
    }
    ~Body() { Stop(); }
    void Stop() {
      sending_ = false;
      if (sender_.joinable()) sender_.join();
    }
    // Sends the rest at once: the answer's status.
    int Finish() {
      Stop();
      if (!connection_->Send(std::string(length_ - sent_, 'b'))) return 0;
      return StatusOf(connection_->ReadResponse());
    }
    bool Taken() const { return StatusOf(answer_) == 100; }
    LoopbackConnection& Connection() { return *connection_; }

   private:
    const std::size_t length_;
    std::string answer_;
    std::unique_ptr<LoopbackConnection> connection_;
    std::atomic<bool> sending_{true};
    std::size_t sent_ = 0;  // the sender's own, then Finish's
    std::thread sender_;
  };

  // The body gave way to another upload, being the furthest from its end, within the limit:
  // answered 503 with the reason, and closed.
  static bool GaveWay(LoopbackConnection& connection, std::chrono::milliseconds limit) {
    std::string received;
    if (!connection.WaitForClose(received, limit) || StatusOf(received) != 503) return false;
    const std::string body = BodyOf(received);
    const std::string end = ", the longest of the bodies being received, and the room it held went to an upload "
                            "from a client address that held none\n";
    return body.rfind("Service Unavailable: at the pace of its last 2 seconds the rest of it (", 0) == 0 &&
           body.size() > end.size() && body.compare(body.size() - end.size(), end.size(), end) == 0;
  }

  // An upload sent whole at once from the client: its answer's status.
  int UploadWhole(const std::string& client, std::size_t length) {
    std::string answer;
    auto connection = Upload(length, client, answer);
    if (StatusOf(answer) != 100) return StatusOf(answer);
    if (!connection->Send(std::string(length - 1, 'b'))) return 0;
    return StatusOf(connection->ReadResponse());
  }
};

// Sixteen client addresses send two bodies each, at twice the floor, and hold the whole budget: an
// upload from another address is taken at once, in the room of the bodies furthest from their end
// (the larger of each pair, as many as it needs), and the others go on; so is the next.
TEST_F(PacedBodyServerTest, SlowBodiesFromSixteenAddressesShutOutNoUpload) {
  std::vector<std::unique_ptr<Body>> larger;
  std::vector<std::unique_ptr<Body>> smaller;
  for (int client = 0; client < 16; ++client) {
    const std::string address = "127.0.0." + std::to_string(client + 2);
    larger.push_back(std::make_unique<Body>(*this, address, 48 * 1024, 1, 2048));
    smaller.push_back(std::make_unique<Body>(*this, address, 16 * 1024, 1, 2048));
    ASSERT_TRUE(larger.back()->Taken() && smaller.back()->Taken()) << "the bodies from " << address << " were not taken";
  }
  std::string answer;
  Upload(1, "127.0.0.2", answer);
  ASSERT_EQ(StatusOf(answer), 503) << "the sixteen addresses did not hold the whole budget";
  std::this_thread::sleep_for(1s);  // every body has shown its pace

  // Five of the larger bodies hold the room of the first upload.
  EXPECT_EQ(UploadWhole("127.0.0.100", 200 * 1024), 200) << "slow bodies shut an upload out";
  int gaveWay = 0;
  for (auto& body : larger) gaveWay += GaveWay(body->Connection(), 100ms) ? 1 : 0;
  EXPECT_EQ(gaveWay, 5);
  for (auto& body : smaller) EXPECT_FALSE(ClosedBy(body->Connection(), 10ms)) << "a body nearer its end gave way";
  // The next, from an address of its own, finds the room the first left.
  EXPECT_EQ(UploadWhole("127.0.0.101", 200 * 1024), 200);

  // The others are taken whole once they end.
  for (auto* bodies : {&larger, &smaller}) {
    for (auto& body : *bodies) {
      body->Stop();
      // The second upload may have come before the first one's room came back.
      if (ClosedBy(body->Connection(), 0ms) || GaveWay(body->Connection(), 10ms)) continue;
      EXPECT_EQ(body->Finish(), 200);
    }
  }
}

// A body's pace is that of its last seconds, not its average: one that sent most of itself at once
// and then trickles is further from its end than one that keeps a steady pace with more to come.
TEST_F(PacedBodyServerTest, ABodysPaceIsThatOfItsLastSeconds) {
  Body trickling(*this, "127.0.0.2", 500000, 450000, 50);
  Body steady(*this, "127.0.0.3", 500000, 1, 5000);
  ASSERT_TRUE(trickling.Taken() && steady.Taken());
  std::this_thread::sleep_for(2500ms);  // longer than the pace is judged over
  EXPECT_EQ(UploadWhole("127.0.0.4", 100000), 200);
  EXPECT_TRUE(GaveWay(trickling.Connection(), 10s)) << "the body that trickles kept its room";
  EXPECT_FALSE(ClosedBy(steady.Connection(), 100ms)) << "the steady body gave way";
}

// A body that keeps coming gives way only once it has shown its pace: not while a new upload's
// first bytes are on their way, so that a new body cannot take the room of the one before at once.
TEST_F(PacedBodyServerTest, ABodyGivesWayOnlyOnceItHasShownItsPace) {
  const auto started = std::chrono::steady_clock::now();
  Body fresh(*this, "127.0.0.2", 1000000, 1, 2048);
  ASSERT_TRUE(fresh.Taken());
  const int status = UploadWhole("127.0.0.3", 100000);
  if (std::chrono::steady_clock::now() - started < 1s) {
    EXPECT_EQ(status, 503) << "a body gave way before it had a pace";
  }
  EXPECT_TRUE(WaitUntil([&] { return UploadWhole("127.0.0.3", 100000) == 200; }, 10s, 100ms));
  EXPECT_TRUE(GaveWay(fresh.Connection(), 10s));
}

// A client takes the room of bodies that keep coming once in a while, and none while it holds a
// body of its own: clients whose bodies gave way cannot take the room from each other in turn.
TEST_F(PacedBodyServerTest, AClientTakesTheRoomOfBodiesThatKeepComingOnceInAWhile) {
  Body first(*this, "127.0.0.2", 500000, 1, 2048);
  Body second(*this, "127.0.0.3", 500000, 1, 2048);
  ASSERT_TRUE(first.Taken() && second.Taken());
  std::this_thread::sleep_for(1s);  // both have shown their pace
  const auto took = std::chrono::steady_clock::now();
  EXPECT_EQ(UploadWhole("127.0.0.4", 300000), 200);
  const bool firstGaveWay = GaveWay(first.Connection(), 10s);
  EXPECT_NE(firstGaveWay, GaveWay(second.Connection(), firstGaveWay ? 100ms : 10s)) << "not one body gave way";

  // The room is taken again: beside what is left and the upload before it, then, once that
  // upload's room has come back, by the same client, which holds a body and so takes no other's.
  Body again(*this, "127.0.0.5", 240000, 1, 2048);
  ASSERT_TRUE(again.Taken());
  std::unique_ptr<Body> more;
  ASSERT_TRUE(WaitUntil([&] {
    more = std::make_unique<Body>(*this, "127.0.0.5", 240000, 1, 2048);
    return more->Taken();
  }, 10s, 20ms));
  std::string answer;
  auto refused = Upload(300000, "127.0.0.5", answer);
  EXPECT_EQ(StatusOf(answer), 503) << "a client that holds bodies took the room of another's";

  // The client that took such room a moment ago takes none now.
  const bool soon = std::chrono::steady_clock::now() - took < kTakeEvery;
  const int status = UploadWhole("127.0.0.4", 300000);
  if (soon) {
    EXPECT_EQ(status, 503) << "a client took the room of bodies that keep coming twice within its time";
  }
  // Once its time has passed, it does.
  EXPECT_TRUE(WaitUntil([&] { return UploadWhole("127.0.0.4", 300000) == 200; }, kTakeEvery + 10s, 200ms));
}

TEST_F(PatientServerTest, ClientsThatDoNotReadHoldNoThread) {
  // More clients than I/O threads ask for an answer larger than their sockets hold, and read none of it.
  std::vector<std::unique_ptr<LoopbackConnection>> stalled;
  for (int i = 0; i < 8; ++i) {
    stalled.push_back(std::make_unique<LoopbackConnection>(port_, 4096));
    ASSERT_TRUE(stalled.back()->Send("GET /big HTTP/1.1\r\nHost: x\r\n\r\n"));
  }
  std::this_thread::sleep_for(200ms);
  ExpectStillServing();
  for (auto& connection : stalled) {
    const std::string answer = connection->ReadResponse(20s);
    EXPECT_EQ(BodyOf(answer).size(), kBigBlocks * kBigBlock);
  }
}

TEST_F(PatientServerTest, Http10AndConnectionCloseEndAfterTheAnswer) {
  for (const char* request : {"GET /hello HTTP/1.0\r\n\r\n", "GET /hello HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"}) {
    LoopbackConnection connection(port_);
    ASSERT_TRUE(connection.Send(request));
    std::string received;
    EXPECT_TRUE(connection.WaitForClose(received)) << request;
    EXPECT_EQ(BodyOf(received), "hello") << request;
  }
}

TEST_F(ServerTest, PipelinedRequestsAreServedInOrder) {
  LoopbackConnection connection(port_);
  ASSERT_TRUE(connection.Send(
      "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nfirst"
      "POST /echo HTTP/1.1\r\nHost: x\r\ncontent-length: 6\r\n\r\nsecond"
      "GET /hello HTTP/1.1\r\nHost: x\r\n\r\n"));
  EXPECT_EQ(BodyOf(connection.ReadResponse()), "first");
  EXPECT_EQ(BodyOf(connection.ReadResponse()), "second");
  EXPECT_EQ(BodyOf(connection.ReadResponse()), "hello");
}

TEST_F(ServerTest, HeadAndBodySplitOverPackets) {
  LoopbackConnection connection(port_);
  for (const char* piece : {"POST /ec", "ho HTTP/1.1\r\nHost: x\r\nConte", "nt-Length: 10\r", "\n\r\n01234", "56789"}) {
    ASSERT_TRUE(connection.Send(piece));
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(BodyOf(connection.ReadResponse()), "0123456789");
}

TEST_F(ServerTest, ZeroLengthBodyGoesStraightToTheHandler) {
  LoopbackConnection connection(port_);
  ASSERT_TRUE(connection.Send("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n"));
  const std::string answer = connection.ReadResponse();
  EXPECT_EQ(StatusOf(answer), 200);
  EXPECT_EQ(BodyOf(answer), "");
}

TEST_F(ServerTest, ExpectContinueIsAnsweredBeforeTheBody) {
  LoopbackConnection connection(port_);
  ASSERT_TRUE(connection.Send("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\nExpect: 100-continue\r\n\r\n"));
  EXPECT_EQ(connection.ReadResponse(), "HTTP/1.1 100 Continue\r\n\r\n");
  ASSERT_TRUE(connection.Send("body"));
  EXPECT_EQ(BodyOf(connection.ReadResponse()), "body");
}

TEST_F(ServerTest, HeadsWithBareLineFeedsAreRead) {
  LoopbackConnection connection(port_);
  ASSERT_TRUE(connection.Send("GET /hello HTTP/1.1\nHost: x\n\n"));
  EXPECT_EQ(BodyOf(connection.ReadResponse()), "hello");
  ASSERT_TRUE(connection.Send("POST /echo HTTP/1.1\nHost: x\r\nContent-Length: 3\n\r\nabc"));
  EXPECT_EQ(BodyOf(connection.ReadResponse()), "abc");
}

TEST_F(ServerTest, BodyBeyondItsRouteIsRefusedWithTheLimit) {
  LoopbackConnection connection(port_);
  ASSERT_TRUE(connection.Send("POST /small HTTP/1.1\r\nHost: x\r\nContent-Length: 11\r\n\r\n"));
  const std::string answer = connection.ReadResponse();
  EXPECT_EQ(StatusOf(answer), 413);
  EXPECT_EQ(BodyOf(answer), "Payload Too Large: the body may hold at most 10 bytes\n");
}

TEST_F(ServerTest, HeadCheckAnswersBeforeAnyBodyByte) {
  LoopbackConnection refused(port_);
  ASSERT_TRUE(refused.Send("POST /checked HTTP/1.1\r\nHost: x\r\nX-Refuse: 1\r\nContent-Length: 1000000000\r\n\r\n"));
  const std::string answer = refused.ReadResponse();
  EXPECT_EQ(StatusOf(answer), 403);
  EXPECT_EQ(BodyOf(answer), "Forbidden\n");
  EXPECT_EQ(HeaderOf(answer, "Connection"), "close");

  LoopbackConnection passed(port_);
  ASSERT_TRUE(passed.Send("POST /checked HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\n"));
  std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(passed.Send("12345"));
  EXPECT_EQ(BodyOf(passed.ReadResponse()), "12345");
}

TEST_F(ServerTest, HeaderNamesAreCaseInsensitive) {
  LoopbackConnection connection(port_);
  ASSERT_TRUE(connection.Send("GET /headers HTTP/1.1\r\nHost: x\r\nx-PROBE: seen\r\n\r\n"));
  EXPECT_EQ(BodyOf(connection.ReadResponse()), "seen");
}

TEST_F(ServerTest, HandlerFailureIsAnswered500) {
  LoopbackConnection connection(port_);
  ASSERT_TRUE(connection.Send("GET /throw HTTP/1.1\r\nHost: x\r\n\r\n"));
  std::string received;
  EXPECT_TRUE(connection.WaitForClose(received));
  EXPECT_EQ(StatusOf(received), 500);
  EXPECT_EQ(HeaderOf(received, "Connection"), "close");
  ExpectStillServing();
}

struct BadRequestCase {
  const char* name;
  std::string request;
  int status;  // 0: the connection closes without an answer
};

void PrintTo(const BadRequestCase& c, std::ostream* out) { *out << c.name; }

class ServerMalformed : public ServerTest, public ::testing::WithParamInterface<BadRequestCase> {};

TEST_P(ServerMalformed, IsAnsweredOrClosedAndServingGoesOn) {
  LoopbackConnection connection(port_);
  connection.Send(GetParam().request);
  std::string received;
  EXPECT_TRUE(connection.WaitForClose(received)) << "the connection stayed open";
  EXPECT_EQ(StatusOf(received), GetParam().status) << received;
  if (GetParam().status != 0) {
    EXPECT_EQ(std::to_string(BodyOf(received).size()), HeaderOf(received, "Content-Length"));
  }
  ExpectStillServing();
}

INSTANTIATE_TEST_SUITE_P(
    Table, ServerMalformed,
    ::testing::Values(
        BadRequestCase{"Garbage", "GARBAGE\r\n\r\n", 400},
        BadRequestCase{"OneSpace", "GET /hello\r\n\r\n", 400},
        BadRequestCase{"ShortVersion", "GET /hello HTTP/\r\n\r\n", 400},
        BadRequestCase{"VersionWithoutNumber", "GET /hello HTTP/x.y\r\n\r\n", 400},
        BadRequestCase{"Http11WithoutHost", "GET /hello HTTP/1.1\r\n\r\n", 400},
        BadRequestCase{"Version2", "GET /hello HTTP/2.0\r\n\r\n", 505},
        BadRequestCase{"BinaryNoise", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\r\n\r\n", 13), 400},
        BadRequestCase{"LengthNotANumber", "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: abc\r\n\r\n", 400},
        BadRequestCase{"NegativeLength", "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: -1\r\n\r\n", 400},
        BadRequestCase{"LengthBeyond64Bits", "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999999999999\r\n\r\n",
                       400},
        BadRequestCase{"TwoLengths", "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400},
        BadRequestCase{"PostWithoutLength", "POST /echo HTTP/1.1\r\nHost: x\r\n\r\n", 411},
        BadRequestCase{"Chunked", "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 501},
        BadRequestCase{"BodyOverRouteLimit", "POST /small HTTP/1.1\r\nHost: x\r\nContent-Length: 11\r\n\r\n01234567890", 413},
        BadRequestCase{"HugeDeclaredBody", "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 18446744073709551615\r\n\r\n", 413},
        BadRequestCase{"HeadTooLarge", "GET /hello HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(70 * 1024, 'a') + "\r\n\r\n", 431},
        BadRequestCase{"FieldWithoutColon", "GET /hello HTTP/1.1\r\nHost: x\r\nNoColon\r\n\r\n", 400},
        BadRequestCase{"HeadMethodHasNoResource", "HEAD /hello HTTP/1.1\r\nHost: x\r\n\r\n", 0},
        BadRequestCase{"PostToUnknownPath", "POST /nowhere HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 0},
        BadRequestCase{"HeadNeverEnds", "GET /hello HTTP/1.1\r\nHost: x\r\n", 408},
        BadRequestCase{"BodyNeverArrives", "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc", 408}),
    [](const ::testing::TestParamInfo<BadRequestCase>& info) { return std::string(info.param.name); });

TEST_F(ServerTest, BlockedHandlersDoNotStopOtherThreads) {
  // Three handlers wait at the gate, each holding the thread its connection was dealt to; the
  // fourth thread still serves, and new connections are still accepted.
  std::vector<std::unique_ptr<LoopbackConnection>> blocked;
  for (int i = 0; i < 3; ++i) {
    blocked.push_back(std::make_unique<LoopbackConnection>(port_));
    blocked.back()->Send("GET /gate HTTP/1.1\r\nHost: x\r\n\r\n");
  }
  ASSERT_TRUE(gate_.WaitForWaiting(3));
  ExpectStillServing();
  gate_.Open();
  for (auto& connection : blocked) EXPECT_EQ(BodyOf(connection->ReadResponse()), "through");
}

// Three times as many answers as the server has threads await another thread's decision: no
// thread is held, so the server still serves; each answer goes out when the test gives it, from a
// thread of its own, on its own connection, which then serves its next request.
TEST_F(ServerTest, AwaitedAnswersHoldNoThreadAndGoOutOnceGiven) {
  std::vector<std::unique_ptr<LoopbackConnection>> awaiting;
  for (int i = 0; i < 12; ++i) {
    awaiting.push_back(std::make_unique<LoopbackConnection>(port_));
    ASSERT_TRUE(awaiting.back()->Send("GET /await HTTP/1.1\r\nHost: x\r\nX-Probe: " + std::to_string(i) + "\r\n\r\n"));
  }
  ASSERT_TRUE(WaitUntil([&] { return Awaited() == awaiting.size(); }, 20s));
  ExpectStillServing();
  // The last client is gone before its answer: that answer goes nowhere.
  awaiting.back().reset();
  std::thread giver([this] {
    for (std::size_t i = Awaited(); i-- > 0;) {
      const auto [probe, completion] = AwaitedAnswer(i);
      completion.Answer([probe = probe](Response& r) { Answer(r, "answer " + probe); });
      // Only the first answer counts.
      completion.Answer([](Response& r) { Answer(r, "again"); });
    }
  });
  giver.join();
  for (std::size_t i = 0; i + 1 < awaiting.size(); ++i) {
    EXPECT_EQ(BodyOf(awaiting[i]->ReadResponse()), "answer " + std::to_string(i));
    ASSERT_TRUE(awaiting[i]->Send("GET /hello HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(BodyOf(awaiting[i]->ReadResponse()), "hello") << "the connection did not go on after its answer";
  }
  ExpectStillServing();
}

TEST_F(ServerTest, AnAwaitedAnswerThatDoesNotComeByItsBoundIsMadeThere) {
  LoopbackConnection connection(port_);
  ASSERT_TRUE(connection.Send("GET /bounded HTTP/1.1\r\nHost: x\r\n\r\n"));
  EXPECT_EQ(BodyOf(connection.ReadResponse()), "at its bound");
  ASSERT_TRUE(connection.Send("GET /hello HTTP/1.1\r\nHost: x\r\n\r\n"));
  EXPECT_EQ(BodyOf(connection.ReadResponse()), "hello");
}

// An answer that never comes is answered once the answer's time is up (2 s here): the connection
// is never closed unanswered.
TEST_F(ServerTest, AnAwaitedAnswerThatNeverComesIsAnswered503WhenItsTimeIsUp) {
  LoopbackConnection connection(port_);
  ASSERT_TRUE(connection.Send("GET /await HTTP/1.1\r\nHost: x\r\n\r\n"));
  std::string received;
  EXPECT_TRUE(connection.WaitForClose(received, 20s));
  EXPECT_EQ(StatusOf(received), 503) << received;
  EXPECT_EQ(BodyOf(received), "Service Unavailable: the answer was not ready within 2 seconds\n");
  // Given too late, it goes nowhere.
  ASSERT_EQ(Awaited(), 1u);
  AwaitedAnswer(0).second.Answer([](Response& r) { Answer(r, "late"); });
  ExpectStillServing();
}

TEST_F(ServerTest, StopEndsStartWhileConnectionsAreOpen) {
  LoopbackConnection idle(port_);
  LoopbackConnection halfway(port_);
  halfway.Send("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nabc");
  ExpectStillServing();
  // TearDown stops the server and requires Start to return.
}

// Reads what the child wrote into the pipe until it closes or the limit passes.
std::string ReadAll(int descriptor, std::chrono::seconds limit) {
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + ForThisBuild(limit);
  char buffer[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd ready{descriptor, POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) continue;
    const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
    if (count <= 0) break;
    text.append(buffer, static_cast<size_t>(count));
  }
  return text;
}

TEST(ServerAccept, OutOfDescriptorsBacksOffAndRecovers) {
#if defined(__SANITIZE_ADDRESS__)
  // That runtime opens pipes to check memory; a process without descriptors gets false reports.
  GTEST_SKIP() << "not under AddressSanitizer";
#endif
  int output[2];
  int control[2];
  ASSERT_EQ(::pipe(output), 0);
  ASSERT_EQ(::pipe(control), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The server, in a process of its own whose descriptor limit the test can exhaust.
    ::dup2(output[1], STDOUT_FILENO);
    ServerSettings settings;
    settings.Address = "127.0.0.1";
    settings.Port = 0;
    settings.TimeoutRequest = 60s;
    Server server(settings);
    server.Resource("^/hello$", "GET", [](Response& r, std::shared_ptr<Request>) { Answer(r, "hello"); });
    const unsigned short port = server.Port();
    std::thread serving([&] { server.Start(); });
    const int next = ::dup(0);
    ::close(next);
    const rlimit limit{static_cast<rlim_t>(next + 3), static_cast<rlim_t>(next + 3)};
    ::setrlimit(RLIMIT_NOFILE, &limit);
    std::printf("port %u\n", port);
    std::fflush(stdout);
    char stop = 0;
    (void)::read(control[0], &stop, 1);
    server.Stop();
    serving.join();
    std::fflush(stdout);
    ::_exit(0);
  }
  ::close(output[1]);
  ::close(control[0]);

  std::string announced;
  while (announced.find('\n') == std::string::npos) {
    char c = 0;
    ASSERT_EQ(::read(output[0], &c, 1), 1);
    announced += c;
  }
  const auto port = static_cast<unsigned short>(std::stoi(announced.substr(announced.find(' ') + 1)));
  {
    std::vector<std::unique_ptr<LoopbackConnection>> idle;
    for (int i = 0; i < 8; ++i) idle.push_back(std::make_unique<LoopbackConnection>(port));
    std::this_thread::sleep_for(1s);
  }
  // The idle connections are gone: the server accepts and answers again.
  LoopbackConnection connection(port);
  connection.Send("GET /hello HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(BodyOf(connection.ReadResponse(20s)), "hello");

  ASSERT_EQ(::write(control[1], "x", 1), 1);
  const std::string printed = ReadAll(output[0], 20s);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string failure = "Accepting a connection failed";
  int failures = 0;
  for (auto at = printed.find(failure); at != std::string::npos; at = printed.find(failure, at + 1)) ++failures;
  EXPECT_GT(failures, 0) << "the descriptor limit was never reached";
  EXPECT_LT(failures, 200) << "the accept loop spun on the failure";
  ::close(output[0]);
  ::close(control[1]);
}

// The limits as the program sets them: four clients' worth of idle connections do not shut out a
// fifth client, and one client still has no more than its own limit.
TEST(ServerLimits, IdleConnectionsOfFourClientsLeaveRoomForAFifth) {
  ASSERT_TRUE(platform::RaiseDescriptorLimit());
  ServerSettings settings;
  settings.Address = "127.0.0.1";
  settings.Port = 0;
  settings.TimeoutRequest = 300s;
  if (platform::DescriptorLimit() / 2 < settings.MaxConnections + 64) GTEST_SKIP() << "too few descriptors";
  Server server(settings);
  server.Resource("^/hello$", "GET", [](Response& r, std::shared_ptr<Request>) { Answer(r, "hello"); });
  auto running = std::async(std::launch::async, [&] { server.Start(); });

  std::vector<std::unique_ptr<LoopbackConnection>> idle;
  for (int client = 0; client < 4; ++client) {
    const std::string address = "127.0.0." + std::to_string(client + 2);
    for (std::size_t i = 0; i < settings.MaxConnectionsPerClient; ++i) {
      idle.push_back(std::make_unique<LoopbackConnection>(server.Port(), 0, address.c_str()));
    }
  }
  LoopbackConnection beyondItsLimit(server.Port(), 0, "127.0.0.2");
  EXPECT_TRUE(ClosedBy(beyondItsLimit, 10s)) << "a client had more connections than its limit";
  for (int i = 0; i < 3; ++i) {
    LoopbackConnection fifth(server.Port(), 0, "127.0.0.6");
    fifth.Send("GET /hello HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(BodyOf(fifth.ReadResponse()), "hello") << "idle connections of four clients shut out a fifth";
  }
  server.Stop();
  EXPECT_EQ(running.wait_for(ForThisBuild(20s)), std::future_status::ready);
}

TEST(ServerConstruction, TakenPortFailsWithTheStepName) {
  ServerSettings settings;
  settings.Address = "127.0.0.1";
  settings.Port = 0;
  Server first(settings);
  settings.Port = first.Port();
  try {
    Server second(settings);
    FAIL() << "a second server bound the same port";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("bind"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace WebServerBase
