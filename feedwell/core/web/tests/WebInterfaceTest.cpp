#include "feedwell/core/web/WebInterface.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "feedwell/core/ipc/InterprocessNames.h"
#include "feedwell/core/ipc/MachineStateMemory.h"
#include "feedwell/core/web/ApiRoutes.h"
#include "testing/InterprocessIsolation.h"
#include "testing/JobFileText.h"
#include "testing/LogCapture.h"
#include "testing/LoopbackConnection.h"
#include "testing/RunCommand.h"
#include "testing/Slowdown.h"
#include "testing/TemporaryFolder.h"
#include "testing/UnrunnableJobs.h"

namespace {

using namespace std::chrono_literals;

class WebInterfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.WriteFile("web/index.html", "<p>index</p>");
    folder_.WriteFile("web/a/b.html", "<p>b</p>");
    folder_.WriteFile("web/a/index.html", "<p>a</p>");
    folder_.WriteFile("web/app.js", "let x;");
    folder_.WriteFile("web/.hidden", "hidden");
    folder_.WriteFile("secret.txt", "secret");
    std::string big;
    for (int i = 0; i < 300000; ++i) big += static_cast<char>('a' + i % 26);
    bigFile_ = big;
    folder_.WriteFile("web/big.bin", big);
    std::filesystem::create_symlink(folder_.Native() + "/secret.txt", folder_.Native() + "/web/link.txt");

    settings_.Address = "127.0.0.1";
    settings_.Port = 0;
    settings_.WebFolder = folder_.Native() + "/web";
    api_ = std::make_unique<WebInterface>(settings_);
    api_->SetMachineView(View(MachineStateKind::Idle));
    ::testing::internal::CaptureStdout();  // the log's lines of interprocess failures
  }

  void TearDown() override {
    core_.reset();
    api_.reset();
    ::testing::internal::GetCapturedStdout();
  }

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(api_->Port()) + path;
  }

  // Runs curl with the arguments; the answer's body into body, the status code as the result.
  int Curl(const std::string& arguments, std::string* body = nullptr) {
    const std::string bodyFile = folder_.Native() + "/curl-body";
    std::string status;
    RunCommand("curl -s --max-time 20 -o " + ShellQuote(bodyFile) + " -w '%{http_code}' " + arguments, status);
    if (body != nullptr) *body = TemporaryFolder::ReadFile(bodyFile);
    return std::atoi(status.c_str());
  }

  // The Host field of a request addressed to the server by its loopback address.
  std::string Host() const { return "Host: 127.0.0.1:" + std::to_string(api_->Port()) + "\r\n"; }

  // One exact request over a fresh connection, and its answer.
  std::string Exchange(const std::string& request) {
    LoopbackConnection connection(api_->Port());
    connection.Send(request);
    return connection.ReadResponse();
  }

  // The head of an upload of the largest size, with the first byte of its body.
  std::string UnfinishedUploadHead() const {
    return "POST /api/toolpath HTTP/1.1\r\n" + Host() + "Content-Type: multipart/form-data; boundary=B\r\nContent-Length: " +
           std::to_string(kMaxUploadContent) + "\r\n\r\n-";
  }

  // The next job that the HTTP API handed on, as its name and the text of its copy, a line apart.
  std::optional<std::string> Taken() {
    for (NetworkInbox::Job& job : api_->TakeJobs()) taken_.push_back(job.Name + "\n" + TextOf(job.Copy));
    if (taken_.empty()) return std::nullopt;
    std::string job = std::move(taken_.front());
    taken_.pop_front();
    return job;
  }

  // The core's part for commands: every 10 ms it judges those that wait by the judge (each goes
  // out unless told), and keeps their texts.
  class Core {
   public:
    // What the judge of a test tells of a command at once.
    using Judge = std::function<NetworkInbox::Verdict(RemoteMotion motion, const std::string& json)>;

    Core(WebInterface& api, Judge judge = {}) : api_(api), judge_(std::move(judge)) {
      thread_ = std::thread([this] {
        while (!stop_) {
          api_.JudgeCommands([this](RemoteMotion motion, const std::string& json, NetworkInbox::Asker& asker) {
            {
              const std::lock_guard<std::mutex> lock(mutex_);
              judged_.push_back(json);
            }
            asker.Tell(judge_ ? judge_(motion, json) : std::nullopt);
          });
          std::this_thread::sleep_for(10ms);
        }
      });
    }
    ~Core() {
      stop_ = true;
      thread_.join();
    }
    // The next command judged since the last call.
    std::optional<std::string> Judged() {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (judged_.empty()) return std::nullopt;
      std::string json = std::move(judged_.front());
      judged_.pop_front();
      return json;
    }

   private:
    WebInterface& api_;
    const Judge judge_;
    std::mutex mutex_;
    std::deque<std::string> judged_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
  };
  Core& Judging(Core::Judge judge = {}) {
    core_.reset();
    core_ = std::make_unique<Core>(*api_, std::move(judge));
    return *core_;
  }

  // A connected machine in that state, as the core would tell it.
  static MachineView View(MachineStateKind state, bool jobRunning = false, bool asleep = false) {
    MachineView view;
    view.Connected = true;
    view.State = state;
    view.JobRunning = jobRunning;
    view.Asleep = asleep;
    return view;
  }

  InterprocessIsolation isolation_;
  TemporaryFolder folder_;
  std::string bigFile_;
  WebInterfaceSettings settings_;
  std::unique_ptr<WebInterface> api_;
  std::deque<std::string> taken_;
  // Goes before the interface.
  std::unique_ptr<Core> core_;
};

TEST_F(WebInterfaceTest, UploadHandsOnACopyOfTheFileByteForByte) {
  for (const std::string& job : {std::string("G0 X1\nG1 Y2\n"), std::string("G0 X1\r\nG1 Y2\r\n"),
                                 std::string("no line end"), std::string("\x01\xff\n")}) {
    const auto file = folder_.WriteFile("job.nc", job);
    EXPECT_EQ(Curl("-F " + ShellQuote("file=@" + file.string()) + " " + Url("/api/toolpath")), 200);
    const auto message = Taken();
    ASSERT_TRUE(message.has_value());
    EXPECT_TRUE(*message == "job.nc\n" + job) << *message;
  }
}

TEST_F(WebInterfaceTest, UploadFormsThatAreRefused) {
  const std::string head = "POST /api/toolpath HTTP/1.1\r\n" + Host() + "Content-Type: multipart/form-data; boundary=B\r\n";
  auto request = [&](const std::string& body) {
    return head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  const std::string truncated = "--B\r\nContent-Disposition: form-data; filename=\"t.nc\"\r\n\r\nG0 X1\r\nG1";
  const std::string emptyName = "--B\r\nContent-Disposition: form-data; filename=\"\"\r\n\r\nG0\r\n--B--\r\n";
  EXPECT_EQ(StatusOf(Exchange(request(truncated))), 400);
  EXPECT_EQ(StatusOf(Exchange(request(emptyName))), 400);
  EXPECT_EQ(StatusOf(Exchange("POST /api/toolpath HTTP/1.1\r\n" + Host() + "Content-Type: text/plain\r\nContent-Length: 1\r\n\r\nx")), 400);
  EXPECT_FALSE(Taken().has_value()) << "a refused upload was taken";

  const std::string good = "--B\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\nG0\r\n--B--\r\n";
  std::string lowerCase = request(good);
  lowerCase.replace(lowerCase.find("Content-Type"), 12, "content-type");
  const std::string answer = Exchange(lowerCase);
  EXPECT_EQ(StatusOf(answer), 200);
  EXPECT_EQ(HeaderOf(answer, "Content-Length"), "0");
  EXPECT_EQ(Taken(), "NO FILENAME!\nG0");
}

// What no machine takes is answered 422 with the reason; the program that uploaded sees it.
TEST_F(WebInterfaceTest, UploadsThatNoMachineTakesAre422WithTheReasonAndNotQueued) {
  std::vector<UnrunnableJob> refused = JobsNoMachineTakes();
  refused.push_back({"blank", " \r\n\t\n", "it holds nothing to send"});
  for (const auto& upload : refused) {
    const auto file = folder_.WriteFile("job.nc", upload.Content);
    std::string body;
    EXPECT_EQ(Curl("-F " + ShellQuote("file=@" + file.string()) + " " + Url("/api/toolpath"), &body), 422)
        << upload.What;
    EXPECT_EQ(body.rfind(std::string("The toolpath is refused: ") + upload.Reason, 0), 0u) << upload.What << ": " << body;
    EXPECT_FALSE(Taken().has_value()) << upload.What;
  }
}

// A name longer than a file name may be is refused with the reason, however long, and nothing is
// queued; the longest is taken.
TEST_F(WebInterfaceTest, NamesLongerThanAFileNameAre422AndNotQueued) {
  const auto upload = [&](const std::string& name) {
    const std::string body = "--B\r\nContent-Disposition: form-data; filename=\"" + name + "\"\r\n\r\nG0 X1\r\n--B--\r\n";
    return Exchange("POST /api/toolpath HTTP/1.1\r\n" + Host() +
                    "Content-Type: multipart/form-data; boundary=B\r\nContent-Length: " + std::to_string(body.size()) +
                    "\r\n\r\n" + body);
  };
  const std::string longest(255, 'n');
  EXPECT_EQ(StatusOf(upload(longest)), 200);
  EXPECT_EQ(Taken(), longest + "\nG0 X1");
  for (const std::size_t length : {std::size_t{256}, std::size_t{4} << 20}) {
    const std::string answer = upload(std::string(length, 'n'));
    EXPECT_EQ(StatusOf(answer), 422) << length;
    EXPECT_EQ(BodyOf(answer), "The toolpath is refused: its name is " + std::to_string(length) +
                                  " bytes long, and a job's name may hold at most 255 bytes, as a file name may.\n");
    EXPECT_FALSE(Taken().has_value()) << length;
  }
}

// A job from the network that writes or restores the board's settings, in any firmware's forms while
// no controller is chosen, is refused with the line and the reason; one that reads them, or sends
// the machine to sleep, is taken.
TEST_F(WebInterfaceTest, UploadsThatWriteTheBoardsSettingsAre422AndNotQueued) {
  const struct {
    std::string job;
    std::string reason;  // empty: taken
  } cases[] = {{"$20=0\n", "line 1 writes or restores the machine's settings (\"$20=\")"},
               {"G0 X1\n$130=777\n", "line 2 writes or restores the machine's settings (\"$130=\")"},
               {"$RST=*\n", "line 1 writes or restores the machine's settings (\"$RST=\")"},
               {"$N0=G20\n", "line 1 writes or restores the machine's settings (\"$N0=\")"},
               {"$130.0=773\n", "line 1 writes or restores the machine's settings (\"$130.0=\")"},
               {"G0 X1\n$N0.0=G0X5\n", "line 2 writes or restores the machine's settings (\"$N0.0=\")"},
               {"$I=mine\n", "line 1 writes or restores the machine's settings (\"$I=\")"},
               {"$$\nG0 X1 ($20=0)\n$SLP\n", ""}};
  for (const auto& c : cases) {
    const auto file = folder_.WriteFile("job.nc", c.job);
    std::string body;
    const int status = Curl("-F " + ShellQuote("file=@" + file.string()) + " " + Url("/api/toolpath"), &body);
    if (c.reason.empty()) {
      EXPECT_EQ(status, 200) << c.job << body;
      EXPECT_EQ(Taken(), "job.nc\n" + c.job);
      continue;
    }
    EXPECT_EQ(status, 422) << c.job;
    EXPECT_EQ(body, "The toolpath is refused: " + c.reason + ", which a job sent over the network may not do.\n");
    EXPECT_FALSE(Taken().has_value()) << c.job;
  }
}

// While the machine as the core last saw it takes no job, an upload is answered with the reason
// and not handed on, for a job that would never run.
TEST_F(WebInterfaceTest, UploadsWhileTheMachineSleepsOrIsInAlarmAre409WithTheReason) {
  const auto file = folder_.WriteFile("job.nc", "G0 X1\n");
  const std::string upload = "-F " + ShellQuote("file=@" + file.string()) + " " + Url("/api/toolpath");
  const struct {
    const char* what;
    MachineView view;
    std::string reason;  // empty: taken
  } cases[] = {
      {"asleep", View(MachineStateKind::Sleep, false, true),
       "the machine sleeps; a reset (\"ABORT!\" in Feedwell's window) wakes it"},
      {"alarm", View(MachineStateKind::Alarm), "the machine is in Alarm; home it or unlock it ($X) first"},
      {"idle", View(MachineStateKind::Idle), ""},
      {"running", View(MachineStateKind::Run), ""},
      {"a stop shown as Sleep", View(MachineStateKind::Sleep), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    api_->SetMachineView(c.view);
    std::string body;
    const int status = Curl(upload, &body);
    if (c.reason.empty()) {
      EXPECT_EQ(status, 200) << body;
      EXPECT_EQ(Taken(), "job.nc\nG0 X1\n");
      continue;
    }
    EXPECT_EQ(status, 409);
    EXPECT_EQ(body, "The toolpath was not queued: " + c.reason + ".\n");
    EXPECT_FALSE(Taken().has_value());
  }
}

// Each upload that is taken leaves a line in the log as it is taken, with the client's address and
// the place of its copy.
TEST_F(WebInterfaceTest, EachUploadTakenLeavesALogLine) {
  LogCapture log;
  const auto file = folder_.WriteFile("logged.nc", "G0 X1\n");
  ASSERT_EQ(Curl("-F " + ShellQuote("file=@" + file.string()) + " " + Url("/api/toolpath")), 200);
  ASSERT_EQ(Curl("-F " + ShellQuote("file=@" + file.string()) + " " + Url("/api/toolpath")), 200);
  EXPECT_EQ(log.Count("Toolpath logged.nc taken from the HTTP API, sent from 127.0.0.1: 6 bytes, kept in "), 2);
  const auto refused = folder_.WriteFile("refused.nc", "$20=0\n");
  EXPECT_EQ(Curl("-F " + ShellQuote("file=@" + refused.string()) + " " + Url("/api/toolpath")), 422);
  EXPECT_EQ(log.Count("Toolpath refused.nc taken"), 0);
}

// The jobs handed on wait for the core to take them, at most kMaxJobs of them: one more is
// answered 503 with Retry-After, and taken once the core has taken those.
TEST_F(WebInterfaceTest, UploadsBeyondTheJobsThatWaitForTheCoreAre503) {
  const std::string body = "--B\r\nContent-Disposition: form-data; filename=\"w.nc\"\r\n\r\nG0 X1\r\n--B--\r\n";
  const std::string request = "POST /api/toolpath HTTP/1.1\r\n" + Host() +
                              "Content-Type: multipart/form-data; boundary=B\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body;
  for (std::size_t i = 0; i < NetworkInbox::kMaxJobs; ++i) ASSERT_EQ(StatusOf(Exchange(request)), 200) << i;
  const std::string full = Exchange(request);
  EXPECT_EQ(StatusOf(full), 503) << full;
  EXPECT_EQ(HeaderOf(full, "Retry-After"), "1");
  EXPECT_EQ(BodyOf(full), "The 100 jobs sent before it still wait for Feedwell to take them.\n");
  EXPECT_EQ(api_->TakeJobs().size(), NetworkInbox::kMaxJobs);
  EXPECT_EQ(StatusOf(Exchange(request)), 200);
  EXPECT_EQ(Taken(), "w.nc\nG0 X1");
}

// The largest job is the queue's message size less the name and 6 bytes: taken whole; one byte
// more is refused with the limit.
TEST_F(WebInterfaceTest, JobsUpToTheStatedLimitAreTakenAndLargerOnesAre413WithIt) {
  const std::string name = "job.nc";
  const std::size_t limit = kQueueMessageSize - 6 - name.size();
  const std::string largest(limit, 'G');
  const auto file = folder_.WriteFile(name, largest);
  EXPECT_EQ(Curl("-F " + ShellQuote("file=@" + file.string()) + " " + Url("/api/toolpath")), 200);
  const auto message = Taken();
  ASSERT_TRUE(message.has_value());
  EXPECT_TRUE(*message == name + "\n" + largest) << message->size() << " bytes taken";

  folder_.WriteFile(name, largest + "G");
  std::string body;
  EXPECT_EQ(Curl("-F " + ShellQuote("file=@" + file.string()) + " " + Url("/api/toolpath"), &body), 413);
  EXPECT_EQ(body, "The toolpath is too large: it holds " + std::to_string(limit + 1) + " bytes, and a job named \"" +
                      name + "\" may hold at most " + std::to_string(limit) +
                      " bytes (5 MiB, 5242880 bytes, less 6 bytes and the length of its name).\n");
  EXPECT_FALSE(Taken().has_value());

  // A form beyond the largest job and its framing is refused on its head, with the form's limit.
  folder_.WriteFile(name, std::string(kMaxUploadContent, 'G'));
  EXPECT_EQ(Curl("-F " + ShellQuote("file=@" + file.string()) + " " + Url("/api/toolpath"), &body), 413);
  EXPECT_EQ(body, "Payload Too Large: the body may hold at most " + std::to_string(kMaxUploadContent) + " bytes\n");
  EXPECT_FALSE(Taken().has_value());
}

// Unfinished uploads of the largest size, from six clients, hold the bodies' budget; the next, from
// a client whose other upload keeps its room, is refused at its head, and the status route, which
// has no body, still answers.
TEST_F(WebInterfaceTest, UploadsBeyondTheBodyBudgetAre503BeforeTheirBody) {
  ASSERT_TRUE(CreateMachineStateMemory());
  const std::string head = UnfinishedUploadHead();
  LoopbackConnection small(api_->Port());
  ASSERT_TRUE(small.Send("POST /api/toolpath HTTP/1.1\r\n" + Host() +
                         "Content-Type: multipart/form-data; boundary=B\r\nContent-Length: 1000\r\n\r\n-"));
  std::vector<std::unique_ptr<LoopbackConnection>> unfinished;
  for (int i = 0; i < 6; ++i) {
    const std::string client = "127.0.0." + std::to_string(i + 2);
    unfinished.push_back(std::make_unique<LoopbackConnection>(api_->Port(), 0, client.c_str()));
    ASSERT_TRUE(unfinished.back()->Send(head));
  }
  std::this_thread::sleep_for(ForThisBuild(100ms));
  for (auto& connection : unfinished) EXPECT_EQ(connection->ReadSome(1, 10ms), 0u) << "an upload within the budget was answered";
  EXPECT_EQ(StatusOf(Exchange(head)), 503);
  EXPECT_EQ(StatusOf(Exchange("GET /api/status HTTP/1.1\r\n" + Host() + "\r\n")), 200);
  unfinished.pop_back();
  bool taken = false;
  for (int attempt = 0; attempt < 100 && !taken; ++attempt) {
    LoopbackConnection connection(api_->Port());
    connection.Send(head);
    taken = connection.ReadSome(1, 50ms) == 0;
  }
  EXPECT_TRUE(taken) << "the share of a closed upload did not come back";
}

// One client that announces the largest uploads and sends nothing holds no more than its share:
// another client's upload still goes through.
TEST_F(WebInterfaceTest, OneClientCannotHoldTheWholeBodyBudget) {
  std::vector<std::unique_ptr<LoopbackConnection>> unfinished;
  for (int i = 0; i < 7; ++i) {
    unfinished.push_back(std::make_unique<LoopbackConnection>(api_->Port(), 0, "127.0.0.2"));
    ASSERT_TRUE(unfinished.back()->Send(UnfinishedUploadHead()));
  }
  std::this_thread::sleep_for(ForThisBuild(100ms));
  const auto file = folder_.WriteFile("job.nc", std::string(kMaxUploadContent / 2, 'G'));
  EXPECT_EQ(Curl("-F " + ShellQuote("file=@" + file.string()) + " " + Url("/api/toolpath")), 200);
  EXPECT_EQ(Taken(), "job.nc\n" + std::string(kMaxUploadContent / 2, 'G'));
}

TEST_F(WebInterfaceTest, CommandJoinsTheBodyLines) {
  Core& core = Judging();
  EXPECT_EQ(Curl("-H 'Content-Type: application/json; charset=utf-8' --data-binary " +
                 ShellQuote("{\n  \"commandName\": \"JogXPositive\"\r\n}\n") + " " + Url("/api/command")),
            200);
  EXPECT_EQ(core.Judged(), "{  \"commandName\": \"JogXPositive\"\r}");
  EXPECT_EQ(Curl("-H 'Content-Type: text/plain' --data-binary x " + Url("/api/command")), 400);
  EXPECT_FALSE(core.Judged().has_value());
}

// A command is answered with the core's verdict, given on the machine as the core sees it when it
// takes the command: 409 with the reason while the machine cannot take it at once (no machine, one
// that has not told its state yet, a job running (also in its dwell, at Idle), asleep, in Alarm (but
// for homing, which ends it), held or moving, or lines sent before not yet answered); 200 once it
// went out.
TEST_F(WebInterfaceTest, CommandsAreAnsweredWithTheCoresVerdict) {
  std::mutex mutex;
  MachineView machine;
  Core& core = Judging([&](RemoteMotion motion, const std::string&) {
    const std::lock_guard<std::mutex> lock(mutex);
    return RemoteMotionRefusal(motion, machine);
  });
  const auto post = [&](const std::string& name, std::string& body) {
    return Curl("-H 'Content-Type: application/json' --data-binary " +
                    ShellQuote("{\"commandName\": \"" + name + "\"}") + " " + Url("/api/command"),
                &body);
  };
  const std::string moving = "the machine is moving, or holds a motion it has not finished";
  const std::string alarm = "the machine is in Alarm; home it or unlock it ($X) first";
  const std::string untold = "the machine has not told its state yet";
  MachineView held = View(MachineStateKind::Idle);
  held.LinesHeld = true;
  const struct {
    const char* what;
    MachineView view;
    std::string jogRefusal;  // empty: taken
    std::string homingRefusal;
  } cases[] = {
      {"not connected", MachineView{}, "no machine is connected", "no machine is connected"},
      {"initializing", View(MachineStateKind::Initializing), untold, untold},
      {"connection lost", View(MachineStateKind::ConnectionLost), "no machine is connected",
       "no machine is connected"},
      {"idle", View(MachineStateKind::Idle), "", ""},
      {"check mode", View(MachineStateKind::Check), "", ""},
      {"a stop shown as Sleep", View(MachineStateKind::Sleep), "", ""},
      {"a job in its dwell", View(MachineStateKind::Idle, true), "a job is running", "a job is running"},
      {"asleep", View(MachineStateKind::Sleep, false, true),
       "the machine sleeps; a reset (\"ABORT!\" in Feedwell's window) wakes it",
       "the machine sleeps; a reset (\"ABORT!\" in Feedwell's window) wakes it"},
      {"alarm", View(MachineStateKind::Alarm), alarm, ""},
      {"held", View(MachineStateKind::Hold), moving, moving},
      {"door open", View(MachineStateKind::Door), moving, moving},
      {"jogging", View(MachineStateKind::Queue), moving, moving},
      {"running", View(MachineStateKind::Run), moving, moving},
      {"homing", View(MachineStateKind::Home), moving, moving},
      {"lines not yet answered", held, "the machine has not yet answered what was sent to it before",
       "the machine has not yet answered what was sent to it before"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      const std::lock_guard<std::mutex> lock(mutex);
      machine = c.view;
    }
    for (const auto& [name, refusal, refused] :
         {std::tuple<std::string, std::string, std::string>{"JogZNegative", c.jogRefusal, "The jog was not made"},
          {"StartHomingCycle", c.homingRefusal, "The homing cycle was not started"}}) {
      SCOPED_TRACE(name);
      std::string body;
      const int status = post(name, body);
      EXPECT_EQ(core.Judged(), "{\"commandName\": \"" + name + "\"}");
      if (refusal.empty()) {
        EXPECT_EQ(status, 200) << body;
        EXPECT_EQ(body, "");
        continue;
      }
      EXPECT_EQ(status, 409);
      EXPECT_EQ(body, refused + ": " + refusal + ".\n");
    }
  }
}

// What is no command, or names none that Feedwell knows, is answered 400 with the reason, and
// never reaches the core.
TEST_F(WebInterfaceTest, TextsThatAreNoKnownCommandAre400WithTheReason) {
  Core& core = Judging();
  const auto post = [&](const std::string& json, std::string& body) {
    return Curl("-H 'Content-Type: application/json' --data-binary " + ShellQuote(json) + " " + Url("/api/command"),
                &body);
  };
  std::string body;
  EXPECT_EQ(post("{\"commandName\": \"SomethingElse\"}", body), 400);
  EXPECT_EQ(body, "The command was not carried out: Feedwell knows no command named \"SomethingElse\" (only "
                  "StartHomingCycle, JogXPositive, JogXNegative, JogYPositive, JogYNegative, JogZPositive, "
                  "JogZNegative).\n");
  EXPECT_EQ(post("{}", body), 400);
  EXPECT_EQ(body.rfind("The command was not carried out: it is a text ", 0), 0u) << body;
  EXPECT_EQ(post("not json", body), 400);
  EXPECT_FALSE(core.Judged().has_value());
}

// The core may give its verdict at a later tick (once the command's line is out): the command's
// asker waits for it; one that the core drops untold is refused.
TEST_F(WebInterfaceTest, AVerdictGivenAtALaterTickReachesItsAsker) {
  std::atomic<bool> stop{false};
  std::thread core([&] {
    std::optional<NetworkInbox::Asker> held;
    std::chrono::steady_clock::time_point heldSince;
    int taken = 0;
    while (!stop) {
      api_->JudgeCommands([&](RemoteMotion, const std::string&, NetworkInbox::Asker& asker) {
        held.emplace(std::move(asker));
        heldSince = std::chrono::steady_clock::now();
        ++taken;
      });
      if (held && std::chrono::steady_clock::now() - heldSince > 200ms) {
        // The first goes out; the second is dropped untold.
        if (taken == 1) held->Tell(std::nullopt);
        held.reset();
      }
      std::this_thread::sleep_for(10ms);
    }
  });
  const auto post = [&](std::string& body) {
    return Curl("-H 'Content-Type: application/json' --data-binary '{\"commandName\": \"JogXPositive\"}' " +
                    Url("/api/command"),
                &body);
  };
  std::string body;
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(post(body), 200) << body;
  EXPECT_GE(std::chrono::steady_clock::now() - asked, 200ms);
  EXPECT_EQ(post(body), 409);
  EXPECT_EQ(body, "The jog was not made: it could not be carried out.\n");
  stop = true;
  core.join();
}

// A command that the core does not take within half a second (its ticks are held up) is answered
// 409 then, and the core never sees it; the server still shuts down at once while one waits.
TEST_F(WebInterfaceTest, CommandsThatTheCoreDoesNotTakeWithinHalfASecondAre409AndNeverGoOut) {
  const std::string json = "{\"commandName\": \"JogXPositive\"}";
  std::string body;
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(Curl("-H 'Content-Type: application/json' --data-binary " + ShellQuote(json) + " " + Url("/api/command"),
                 &body),
            409);
  const auto took = std::chrono::steady_clock::now() - asked;
  EXPECT_EQ(body, "The jog was not made: Feedwell did not take it within half a second, and it does not go out "
                  "later.\n");
  EXPECT_GE(took, 500ms);
  EXPECT_LT(took, ForThisBuild(2s));
  Core& core = Judging();
  std::this_thread::sleep_for(ForThisBuild(100ms));
  EXPECT_FALSE(core.Judged().has_value()) << "a withdrawn command reached the core";
  core_.reset();

  const unsigned short port = api_->Port();
  const std::string request = "POST /api/command HTTP/1.1\r\n" + Host() +
                              "Content-Type: application/json\r\nContent-Length: " + std::to_string(json.size()) +
                              "\r\n\r\n" + json;
  auto answer = std::async(std::launch::async, [port, request] {
    LoopbackConnection connection(port);
    connection.Send(request);
    return connection.ReadResponse();
  });
  std::this_thread::sleep_for(100ms);
  auto stopped = std::async(std::launch::async, [this] { api_.reset(); });
  EXPECT_EQ(stopped.wait_for(ForThisBuild(5s)), std::future_status::ready);
  EXPECT_EQ(answer.wait_for(ForThisBuild(5s)), std::future_status::ready);
}

// Commands wait for the core's verdict holding no thread of the server: twice as many as it has
// threads, each taken by the core, which keeps its verdict back for a later tick, and the status is
// still answered meanwhile; once the verdicts come, each command is answered with its own.
TEST_F(WebInterfaceTest, CommandsAwaitingTheCoresVerdictHoldNoServerThread) {
  ASSERT_TRUE(CreateMachineStateMemory());
  std::vector<NetworkInbox::Asker> heldBack;
  const auto take = [&] {
    api_->JudgeCommands([&](RemoteMotion, const std::string&, NetworkInbox::Asker& asker) {
      heldBack.push_back(std::move(asker));
    });
  };
  const std::string json = "{\"commandName\": \"JogXPositive\"}";
  const std::string request = "POST /api/command HTTP/1.1\r\n" + Host() + "Content-Type: application/json\r\nContent-Length: " +
                              std::to_string(json.size()) + "\r\n\r\n" + json;
  std::vector<std::unique_ptr<LoopbackConnection>> commands;
  for (std::size_t i = 0; i < 8; ++i) {
    for (;;) {
      commands.push_back(std::make_unique<LoopbackConnection>(api_->Port()));
      ASSERT_TRUE(commands.back()->Send(request));
      ASSERT_TRUE(WaitUntil(
          [&] {
            take();
            return heldBack.size() > i || commands.back()->ReadSome(1, 1ms) > 0;
          },
          20s))
          << "command " << i + 1 << " never reached the core";
      if (heldBack.size() > i) break;
      // The core's tick came later than half a second: withdrawn, and sent again.
      EXPECT_EQ(StatusOf(commands.back()->ReadResponse()), 409);
      commands.pop_back();
    }
  }
  EXPECT_EQ(StatusOf(Exchange("GET /api/status HTTP/1.1\r\n" + Host() + "\r\n")), 200)
      << "commands awaiting their verdict held the server's threads";
  for (auto& asker : heldBack) asker.Tell(std::nullopt);
  for (auto& command : commands) {
    const std::string answer = command->ReadResponse();
    EXPECT_EQ(StatusOf(answer), 200) << answer;
  }
}

// The commands that wait for the core are bounded: one beyond them is answered 429 at once, with
// when to ask again and why; those that wait are answered as ever (here 409: no tick came).
TEST_F(WebInterfaceTest, CommandsBeyondThoseThatWaitForTheCoreAre429WithTheReason) {
  const std::string json = "{\"commandName\": \"JogYNegative\"}";
  const std::string request = "POST /api/command HTTP/1.1\r\n" + Host() + "Content-Type: application/json\r\nContent-Length: " +
                              std::to_string(json.size()) + "\r\n\r\n" + json;
  const std::string notTaken =
      "The jog was not made: Feedwell did not take it within half a second, and it does not go out later.\n";
  // All sent within half a second, unless the machine is so busy that the first are withdrawn
  // before the last arrives: then again.
  int crowded = 0;
  for (int round = 0; round < 5 && crowded == 0; ++round) {
    std::vector<std::unique_ptr<LoopbackConnection>> commands;
    for (std::size_t i = 0; i <= NetworkInbox::kMaxCommands; ++i) {
      commands.push_back(std::make_unique<LoopbackConnection>(api_->Port()));
      ASSERT_TRUE(commands.back()->Send(request));
    }
    for (auto& command : commands) {
      const std::string answer = command->ReadResponse();
      if (StatusOf(answer) == 429) {
        ++crowded;
        EXPECT_EQ(HeaderOf(answer, "Retry-After"), "1");
        EXPECT_EQ(BodyOf(answer), "The jog was not made: the " + std::to_string(NetworkInbox::kMaxCommands) +
                                      " commands sent before it still wait for Feedwell to judge them.\n");
        continue;
      }
      EXPECT_EQ(StatusOf(answer), 409) << answer;
      EXPECT_EQ(BodyOf(answer), notTaken);
    }
    EXPECT_LE(crowded, 1);
  }
  EXPECT_EQ(crowded, 1) << "no command was answered 429";
}

// A flood of commands from one client, on connections of their own, while the core judges them as
// its ticks come: every one is answered with its verdict and the reason, none is closed unanswered.
TEST_F(WebInterfaceTest, AFloodOfCommandsIsAnsweredOneByOneAndNoneIsClosedUnanswered) {
  std::mutex mutex;
  std::chrono::steady_clock::time_point lastOut;
  const std::string unsettled = "the machine has not yet shown what it did with the command before";
  Judging([&](RemoteMotion, const std::string&) -> NetworkInbox::Verdict {
    const std::lock_guard<std::mutex> lock(mutex);
    const auto now = std::chrono::steady_clock::now();
    if (now - lastOut < 50ms) return unsettled;
    lastOut = now;
    return std::nullopt;
  });
  const std::string json = "{\"commandName\": \"JogZPositive\"}";
  const std::string request = "POST /api/command HTTP/1.1\r\n" + Host() + "Content-Type: application/json\r\nContent-Length: " +
                              std::to_string(json.size()) + "\r\n\r\n" + json;
  std::atomic<int> wentOut{0};
  std::atomic<int> unanswered{0};
  std::mutex answersMutex;
  std::vector<std::string> others;
  std::vector<std::thread> clients;
  for (int client = 0; client < 16; ++client) {
    clients.emplace_back([&] {
      for (int i = 0; i < 20; ++i) {
        LoopbackConnection connection(api_->Port(), 0, "127.0.0.2");
        connection.Send(request);
        const std::string answer = connection.ReadResponse();
        const int status = StatusOf(answer);
        if (status == 0) {
          ++unanswered;
        } else if (status == 200 && BodyOf(answer).empty()) {
          ++wentOut;
        } else if (!(status == 409 && BodyOf(answer) == "The jog was not made: " + unsettled + ".\n") &&
                   !(status == 429 && HeaderOf(answer, "Retry-After") == "1")) {
          const std::lock_guard<std::mutex> lock(answersMutex);
          others.push_back(answer);
        }
      }
    });
  }
  for (auto& client : clients) client.join();
  EXPECT_EQ(unanswered, 0) << "commands were closed unanswered";
  EXPECT_TRUE(others.empty()) << others.size() << " answers of another kind, such as " << others.front();
  EXPECT_GT(wentOut, 0);
}

TEST_F(WebInterfaceTest, StatusGivesThePublishedMachinePosition) {
  const std::string missing = Exchange("GET /api/status HTTP/1.1\r\n" + Host() + "\r\n");
  EXPECT_EQ(StatusOf(missing), 500);
  EXPECT_EQ(BodyOf(missing), "No such file or directory.\n");

  ASSERT_TRUE(CreateMachineStateMemory());
  MachineState state;
  state.MachinePosition = geVector3(12.5, 0, -3.25);
  state.WorkPosition = geVector3(1, 2, 3);
  ASSERT_TRUE(PublishMachineState(state));
  std::string body;
  EXPECT_EQ(Curl(Url("/api/status"), &body), 200);
  EXPECT_EQ(body, "{\n    \"x\": \"12.5\",\n    \"y\": \"0\",\n    \"z\": \"-3.25\"\n}\n");

  state.MachinePosition = geVector3(0.1, 10, 1e-20);
  ASSERT_TRUE(PublishMachineState(state));
  const std::string answer = Exchange("GET /api/status HTTP/1.1\r\n" + Host() + "\r\n");
  EXPECT_EQ(HeaderOf(answer, "Content-Type"), "application/json");
  EXPECT_EQ(BodyOf(answer), "{\n    \"x\": \"0.10000000000000001\",\n    \"y\": \"10\",\n    \"z\": \"9.9999999999999995e-21\"\n}\n");
}

// The shared state's lock held exclusively, as a program that died holding it leaves it, by a
// mapping of the test's own (which counts as another program's open).
class StateLockedElsewhere {
 public:
  StateLockedElsewhere() : file_(::open(("/dev/shm/" + MachineStateMemoryName()).c_str(), O_RDWR | O_CLOEXEC)) {
    if (file_ < 0) return;
    mapped_ = ::mmap(nullptr, kMachineStateMemorySize, PROT_READ | PROT_WRITE, MAP_SHARED, file_, 0);
    // The control word of a lock held exclusively.
    if (Holds()) static_cast<std::atomic<std::uint32_t>*>(mapped_)->store(1);
  }
  ~StateLockedElsewhere() {
    if (Holds()) ::munmap(mapped_, kMachineStateMemorySize);
    if (file_ >= 0) ::close(file_);
  }
  StateLockedElsewhere(const StateLockedElsewhere&) = delete;
  StateLockedElsewhere& operator=(const StateLockedElsewhere&) = delete;
  bool Holds() const { return mapped_ != MAP_FAILED; }

 private:
  int file_;
  void* mapped_ = MAP_FAILED;
};

// A program that died holding the shared state's lock, while another keeps the state mapped, keeps
// it from being read, and Feedwell from publishing into it, until Feedwell makes it anew 30 s
// later; so does a reader that died inside it, since Feedwell's tries to publish then keep the
// readers out. Meanwhile the status route answers with the state that Feedwell publishes.
TEST_F(WebInterfaceTest, StatusAnswersFromFeedwellsOwnStateWhileTheSharedOneStaysLocked) {
  ASSERT_TRUE(CreateMachineStateMemory());
  MachineState state;
  state.MachinePosition = geVector3(1, 2, 3);
  ASSERT_TRUE(PublishMachineState(state));
  const StateLockedElsewhere locked;
  ASSERT_TRUE(locked.Holds());
  state.MachinePosition = geVector3(7, 8.5, -9);
  EXPECT_FALSE(PublishMachineState(state));
  std::string body;
  EXPECT_EQ(Curl(Url("/api/status"), &body), 200) << body;
  EXPECT_EQ(body, "{\n    \"x\": \"7\",\n    \"y\": \"8.5\",\n    \"z\": \"-9\"\n}\n");
}

TEST_F(WebInterfaceTest, RoutesByMethodAndWholePath) {
  ASSERT_TRUE(CreateMachineStateMemory());
  LoopbackConnection post(api_->Port());
  post.Send("POST /api/status HTTP/1.1\r\n" + Host() + "Content-Length: 0\r\n\r\n");
  std::string received;
  EXPECT_TRUE(post.WaitForClose(received));
  EXPECT_EQ(received, "");
  EXPECT_EQ(StatusOf(Exchange("GET /api/status?x=1 HTTP/1.1\r\n" + Host() + "\r\n")), 404);
  EXPECT_EQ(StatusOf(Exchange("GET /api/command HTTP/1.1\r\n" + Host() + "\r\n")), 404);
}

TEST_F(WebInterfaceTest, InfoEscapesWhatItShows) {
  const std::string answer = Exchange("GET /info HTTP/1.1\r\n" + Host() + "X-Probe: <script>alert('x')&\"</script>\r\n\r\n");
  EXPECT_EQ(StatusOf(answer), 200);
  const std::string body = BodyOf(answer);
  EXPECT_EQ(body.find("<script>"), std::string::npos) << body;
  EXPECT_NE(body.find("X-Probe: &lt;script&gt;alert(&#39;x&#39;)&amp;&quot;&lt;/script&gt;<br>"), std::string::npos)
      << body;
  EXPECT_EQ(body.rfind("<h1>Request:</h1>GET /info HTTP/1.1<br>", 0), 0u) << body;
}

TEST_F(WebInterfaceTest, RequestsFromAnotherSiteAreRefused) {
  Core& core = Judging();
  const std::string port = std::to_string(api_->Port());
  const std::string command = "{\"commandName\":\"StartHomingCycle\"}";
  auto post = [&](const std::string& origin) {
    return StatusOf(Exchange("POST /api/command HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n" + origin +
                             "Content-Type: application/json\r\nContent-Length: " + std::to_string(command.size()) +
                             "\r\n\r\n" + command));
  };
  EXPECT_EQ(post("Origin: http://evil.example\r\n"), 403);
  EXPECT_EQ(post("Origin: null\r\n"), 403);
  EXPECT_EQ(post("Origin: http://127.0.0.1:1\r\n"), 403);
  EXPECT_FALSE(core.Judged().has_value());
  EXPECT_EQ(post("Origin: http://127.0.0.1:" + port + "\r\n"), 200);
  EXPECT_EQ(post(""), 200);
  EXPECT_EQ(core.Judged(), command);
  EXPECT_EQ(core.Judged(), command);
}

TEST_F(WebInterfaceTest, ChangesNeedOneOfThisMachinesNamesAsHost) {
  Core& core = Judging();
  const std::string port = std::to_string(api_->Port());
  const std::string command = "{\"commandName\":\"StartHomingCycle\"}";
  auto post = [&](const std::string& host, const std::string& origin) {
    std::string fields = host.empty() ? std::string() : "Host: " + host + "\r\n";
    if (!origin.empty()) fields += "Origin: " + origin + "\r\n";
    return StatusOf(Exchange("POST /api/command HTTP/1.1\r\n" + fields +
                             "Content-Type: application/json\r\nContent-Length: " + std::to_string(command.size()) +
                             "\r\n\r\n" + command));
  };
  // A page whose host name an attacker points at this machine is same-origin with itself.
  EXPECT_EQ(post("attacker.test:" + port, "http://attacker.test:" + port), 403);
  EXPECT_EQ(post("attacker.test:" + port, ""), 403);
  EXPECT_EQ(post("127.0.0.1:" + std::to_string(api_->Port() + 1), ""), 403);
  EXPECT_EQ(post("localhost", ""), 403) << "without a port the Host names port 80";
  EXPECT_FALSE(core.Judged().has_value());
  EXPECT_EQ(post("localhost:" + port, "http://localhost:" + port), 200);
  EXPECT_EQ(core.Judged(), command);
  // Computers of the LAN name it by its mDNS name, or with the root's dot.
  char hostName[256] = {};
  ASSERT_EQ(::gethostname(hostName, sizeof hostName - 1), 0);
  for (const std::string& own : {std::string(hostName) + ".local", std::string(hostName) + "."}) {
    EXPECT_EQ(post(own + ":" + port, "http://" + own + ":" + port), 200) << own;
    EXPECT_EQ(core.Judged(), command) << own;
  }
  EXPECT_EQ(post(std::string(hostName) + ".attacker.test:" + port, ""), 403);

  // An upload from a foreign host is refused on its head alone: its body is never waited for.
  LoopbackConnection upload(api_->Port());
  ASSERT_TRUE(upload.Send("POST /api/toolpath HTTP/1.1\r\nHost: attacker.test:" + port +
                          "\r\nContent-Type: multipart/form-data; boundary=B\r\nContent-Length: 5000000\r\n\r\n--B"));
  EXPECT_EQ(StatusOf(upload.ReadResponse(2s)), 403);
  EXPECT_FALSE(Taken().has_value());
}

// The job is named after the file name's last part, whatever separates its folders, fit to show:
// every control character, bidirectional control and byte of no UTF-8 character is shown as a
// character of its own (U+FFFD, or the Latin-1 character of a byte), also in the answers.
TEST_F(WebInterfaceTest, UploadedFileNameIsReducedToABareNameFitToShow) {
  const std::string replaced = "\xEF\xBF\xBD";
  const auto upload = [&](const std::string& fileName, const std::string& job, std::string* body = nullptr) {
    const std::string form = "--B\r\nContent-Disposition: form-data; name=\"f\"; filename=\"" + fileName +
                             "\"\r\n\r\n" + job + "\r\n--B--\r\n";
    const std::string answer = Exchange("POST /api/toolpath HTTP/1.1\r\n" + Host() +
                                        "Content-Type: multipart/form-data; boundary=B\r\nContent-Length: " +
                                        std::to_string(form.size()) + "\r\n\r\n" + form);
    if (body != nullptr) *body = BodyOf(answer);
    return StatusOf(answer);
  };
  const std::pair<std::string, std::string> names[] = {
      {"../../etc/evil\r.nc", "evil" + replaced + ".nc"},
      {"C:\\x\\y.nc", "y.nc"},
      {"x\xE2\x80\xAEgpj.nc", "x" + replaced + "gpj.nc"},
      {"a\xC2\x9B" "31m\x1b[2J.nc", "a" + replaced + "31m" + replaced + "[2J.nc"},
      {"caf\xE9.nc", "caf\xC3\xA9.nc"},
  };
  for (const auto& [sent, shown] : names) {
    SCOPED_TRACE(sent);
    EXPECT_EQ(upload(sent, "G0"), 200);
    EXPECT_EQ(Taken(), shown + "\nG0");
  }
  std::string body;
  EXPECT_EQ(upload("x\xE2\x80\xAEgpj.nc", std::string(kQueueMessageSize, 'G'), &body), 413);
  EXPECT_NE(body.find("a job named \"x" + replaced + "gpj.nc\""), std::string::npos) << body;
  EXPECT_EQ(upload(std::string(253, 'n') + "\x01", "G0", &body), 422);
  EXPECT_EQ(body, "The toolpath is refused: its name is 256 bytes long once the characters that cannot be shown are "
                  "replaced, and a job's name may hold at most 255 bytes, as a file name may.\n");
  EXPECT_FALSE(Taken().has_value());
}

TEST_F(WebInterfaceTest, FileNamesAreDecodedAndTheQueryIsNoPartOfThem) {
  folder_.WriteFile("web/my file.txt", "spaced");
  folder_.WriteFile("web/\xc3\xa9t\xc3\xa9.txt", "summer");
  for (const auto& [path, content] : {std::pair<std::string, std::string>{"/my%20file.txt", "spaced"},
                                      {"/index.html?v=2", "<p>index</p>"}, {"/%C3%A9t%c3%a9.txt?x=%zz", "summer"},
                                      {"/?v=2", "<p>index</p>"}}) {
    const std::string answer = Exchange("GET " + path + " HTTP/1.1\r\n" + Host() + "\r\n");
    EXPECT_EQ(StatusOf(answer), 200) << path;
    EXPECT_EQ(BodyOf(answer), content) << path;
  }
}

TEST_F(WebInterfaceTest, SlowReadersHoldNoThread) {
  folder_.WriteFile("web/large.bin", std::string(16 * 1024 * 1024, 'L'));
  // Twice as many clients as the server has threads read a large file at 1 KiB/s.
  std::atomic<bool> reading{true};
  std::atomic<int> served{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 8; ++i) {
    readers.emplace_back([&] {
      LoopbackConnection connection(api_->Port(), 4096);
      connection.Send("GET /large.bin HTTP/1.1\r\n" + Host() + "\r\n");
      std::size_t received = 0;
      while (reading) {
        received += connection.ReadSome(1024, 1s);
        std::this_thread::sleep_for(1s);
      }
      if (received > 0) ++served;
    });
  }
  std::this_thread::sleep_for(ForThisBuild(500ms));
  ASSERT_TRUE(CreateMachineStateMemory());
  const auto asked = std::chrono::steady_clock::now();
  const std::string status = Exchange("GET /api/status HTTP/1.1\r\n" + Host() + "\r\n");
  const auto took = std::chrono::steady_clock::now() - asked;
  reading = false;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(StatusOf(status), 200);
  EXPECT_LT(took, ForThisBuild(2s)) << "the status route waited for the slow readers";
  EXPECT_EQ(served, 8) << "a slow reader got nothing";
}

TEST_F(WebInterfaceTest, ServesWebFolderFiles) {
  std::string body;
  EXPECT_EQ(Curl(Url("/"), &body), 200);
  EXPECT_EQ(body, "<p>index</p>");
  EXPECT_EQ(Curl(Url("/a/b.html"), &body), 200);
  EXPECT_EQ(body, "<p>b</p>");
  EXPECT_EQ(Curl(Url("/a"), &body), 200);
  EXPECT_EQ(body, "<p>a</p>");
  EXPECT_EQ(Curl(Url("/big.bin"), &body), 200);
  EXPECT_TRUE(body == bigFile_);
  EXPECT_EQ(HeaderOf(Exchange("GET /app.js HTTP/1.1\r\n" + Host() + "\r\n"), "Content-Type"), "text/javascript; charset=utf-8");
  EXPECT_EQ(HeaderOf(Exchange("GET /index.html HTTP/1.1\r\n" + Host() + "\r\n"), "Content-Type"), "text/html; charset=utf-8");
  const std::string missing = Exchange("GET /missing.html HTTP/1.1\r\n" + Host() + "\r\n");
  EXPECT_EQ(StatusOf(missing), 404);
  EXPECT_EQ(BodyOf(missing), "Not found\n");
}

struct PathCase {
  const char* name;
  std::string path;
  int status;
};

void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

class StaticContainment : public WebInterfaceTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(StaticContainment, NeverLeavesTheWebFolder) {
  const std::string answer = Exchange("GET " + GetParam().path + " HTTP/1.1\r\n" + Host() + "\r\n");
  EXPECT_EQ(StatusOf(answer), GetParam().status) << answer.substr(0, 200);
  EXPECT_EQ(BodyOf(answer).find("secret"), std::string::npos);
  EXPECT_EQ(BodyOf(answer).find(folder_.Native()), std::string::npos) << "the answer shows a server path";
}

INSTANTIATE_TEST_SUITE_P(
    Table, StaticContainment,
    ::testing::Values(PathCase{"ParentSegment", "/../secret.txt", 400}, PathCase{"ParentAfterFolder", "/a/../../secret.txt", 400},
                      PathCase{"ParentInside", "/a/../b.html", 400}, PathCase{"DotSegment", "/./index.html", 400},
                      PathCase{"HiddenFile", "/.hidden", 400}, PathCase{"Backslash", "/a\\..\\..\\secret.txt", 400},
                      PathCase{"NoLeadingSlash", "secret.txt", 400},
                      PathCase{"AbsoluteForm", "http://127.0.0.1/secret.txt", 400},
                      PathCase{"PercentEncodedParent", "/%2e%2e/secret.txt", 400},
                      PathCase{"PercentEncodedSlashAndParent", "/a%2f%2E%2E%2f..%2fsecret.txt", 400},
                      PathCase{"BrokenEscape", "/index.html%2", 400}, PathCase{"NotHexEscape", "/%zzindex.html", 400},
                      PathCase{"EncodedNul", "/index.html%00.png", 400},
                      PathCase{"LinkOutOfTheFolder", "/link.txt", 400}, PathCase{"DoubleSlash", "//a//b.html", 200},
                      PathCase{"LongRunOfDots", "/" + std::string(60000, '.'), 400},
                      PathCase{"LongDeepPath", std::string(20000, '/') + "index.html", 200}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

TEST(WebInterfaceConstruction, TakenPortThrows) {
  WebInterfaceSettings settings;
  settings.Address = "127.0.0.1";
  settings.Port = 0;
  WebInterface first(settings);
  settings.Port = first.Port();
  EXPECT_THROW(WebInterface second(settings), std::runtime_error);
}

}  // namespace
