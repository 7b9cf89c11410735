// What the open console costs the window while a job streams at full speed: a job of short lines
// on the Grbl 1.1 fake at the pseudo-terminal's speed, run through the whole window (main window,
// core, Grbl 1.1 controller, logging as the program logs) on a private X server, in turn with the
// console never opened and with it open. A probe thread posts an event to the event loop every
// 2 ms and the delay until it is handled is the loop's latency. Each side's 99th percentile is
// taken over the samples of all its rounds: a round's own holds only about 50 samples above it,
// and half of those come from the job's start, which both sides share.
//
// Goals: with the console open, the 99th percentile of the latency within one frame of a 60 Hz
// screen (16.7 ms): every tick, and every event of the user's, is handled before the next frame
// shows. And the job's duration within 1.05 times that of the same job with the console closed.
// The latency is also printed against the closed side's, for what the console adds: the view's
// paint of its new lines, the toolkit's text layout and drawing (about 2 ms twice a second), is
// most of it and sets that ratio, which no setting of the view changes.
//
//   feedwell_console_benchmark [--lines N] [--rounds N]

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/menu.h>

#include "feedwell/core/AppFolders.h"
#include "feedwell/core/FeedwellApp.h"
#include "feedwell/core/ipc/MachineStateMemory.h"
#include "feedwell/core/ipc/MessageQueue.h"
#include "feedwell/core/logging/Logging.h"
#include "feedwell/ui/wxMainFrame.h"
#include "testing/GrblFake.h"
#include "testing/InterprocessIsolation.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TemporaryFolder.h"
#include "testing/wx/PrivateDisplay.h"

namespace {

using Clock = std::chrono::steady_clock;

// One frame of a 60 Hz screen.
constexpr double kFrameMs = 1000.0 / 60.0;

class BenchmarkApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

struct Result {
  double seconds = 0;
  std::vector<double> latencies;  // milliseconds
};

double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())))];
}

// Runs the event loop until the condition holds; false after the limit.
bool RunUntil(const std::function<bool()>& condition, std::chrono::seconds limit) {
  wxGUIEventLoop loop;
  wxEventLoopActivator active(&loop);
  const auto deadline = Clock::now() + limit;
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    // Handles the next event as soon as it comes.
    loop.DispatchTimeout(10);
  }
  return true;
}

// The event loop's latency: every period the probe posts an event stamped with its time.
class LatencyProbe {
 public:
  explicit LatencyProbe(wxEvtHandler* target) : target_(target) {
    thread_ = std::thread([this] {
      while (!stop_) {
        const Clock::time_point posted = Clock::now();
        target_->CallAfter([this, posted] {
          const double ms = std::chrono::duration<double, std::milli>(Clock::now() - posted).count();
          std::lock_guard<std::mutex> lock(mutex_);
          samples_.push_back(ms);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  ~LatencyProbe() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  std::vector<double> Samples() {
    std::lock_guard<std::mutex> lock(mutex_);
    return samples_;
  }

 private:
  wxEvtHandler* target_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<double> samples_;
  std::thread thread_;
};

Result RunJob(bool consoleOpen, const std::string& job, int lines, const TemporaryFolder& home) {
  GrblFake fake(GrblFake::Dialect::Grbl11);
  const std::string port = fake.PortName();
  ScopedEnvironment environment;
  environment.Set("FEEDWELL_EXTRA_PORTS", port);
  const std::string number = port.substr(port.find_last_not_of("0123456789") + 1);
  home.WriteFile("data/Feedwell/Feedwell.ini",
                 "[Setup]\nDefaultComPort=" + number + "\nDefaultComPortName=" + port +
                     "\n[MachineTool]\nController=Grbl\nMachineSettingsFile=Machine.ini\n");
  home.WriteFile("data/Feedwell/Machines/Machine.ini",
                 "[Dimensions]\nX=300\nY=200\nZ=50\n[Homing]\nEnabled=false\n[Motion]\nJogFeedrate=20\n");

  FeedwellApp app;
  app.SetPollIntervalMs(100);
  auto* frame = new wxMainFrame(nullptr, &app);
  frame->Show();
  frame->StartUp();
  const auto ready = [&] {
    MachineState state;
    app.GetMachineState(state);
    return state.Connected && state.State == MachineStateKind::Idle;
  };
  if (!RunUntil(ready, std::chrono::seconds(30))) {
    std::fprintf(stderr, "the machine on %s did not become ready\n", port.c_str());
    std::exit(1);
  }
  if (consoleOpen) {
    const int id = frame->GetMenuBar()->FindMenuItem("File", "Console");
    wxCommandEvent pick(wxEVT_MENU, id);
    pick.SetEventObject(frame->GetMenuBar()->FindItem(id)->GetMenu());
    frame->GetMenuBar()->FindItem(id)->GetMenu()->ProcessEvent(pick);
    RunUntil([] { return false; }, std::chrono::seconds(1));
  }

  bool done = false;
  Clock::time_point end;
  boost::signals2::scoped_connection progress = app.ProgressChanged.connect([&](const ToolpathId&, int remaining, int) {
    if (remaining == 1 && !done) {
      done = true;
      end = Clock::now();
    }
  });
  app.AddToolpath("benchmark.nc", job);
  LatencyProbe probe(frame);
  const Clock::time_point start = Clock::now();
  if (!app.RunCurrentToolpath() || !RunUntil([&] { return done; }, std::chrono::seconds(600))) {
    std::fprintf(stderr, "the job did not run to its end\n");
    std::exit(1);
  }
  probe.Stop();
  if (fake.LineCount() < static_cast<size_t>(lines) || fake.Overflowed()) {
    std::fprintf(stderr, "the machine's stream was wrong\n");
    std::exit(1);
  }
  // The probes still queued are handled before the window goes.
  RunUntil([] { return false; }, std::chrono::seconds(1));
  Result result;
  result.seconds = std::chrono::duration<double>(end - start).count();
  result.latencies = probe.Samples();
  frame->Destroy();
  RunUntil([] { return false; }, std::chrono::seconds(1));
  return result;
}

void PrintLatencies(FILE* out, const std::vector<double>& latencies) {
  std::fprintf(out, "latency p50 %6.2f ms  p99 %6.2f ms  worst %7.2f ms\n", Percentile(latencies, 0.50),
               Percentile(latencies, 0.99), Percentile(latencies, 1.0));
}

void Print(FILE* out, const char* name, const Result& r) {
  std::fprintf(out, "  console %-6s  job %6.2f s   ", name, r.seconds);
  PrintLatencies(out, r.latencies);
  std::fflush(out);
}

std::vector<double> AllLatencies(const std::vector<Result>& runs) {
  std::vector<double> all;
  for (const Result& run : runs) all.insert(all.end(), run.latencies.begin(), run.latencies.end());
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  int lines = 100000;
  int rounds = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--lines") == 0) lines = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
  }

  TemporaryFolder home;
  ScopedEnvironment environment;
  environment.SetHome(home.Native());
  InterprocessIsolation interprocess;
  // As in the program, every poll looks at the queue and publishes the machine's state.
  if (!CreateMessageQueue() || !CreateMachineStateMemory()) {
    std::fprintf(stderr, "the message queue or the shared machine state cannot be made\n");
    return 1;
  }

  // The program logs to its log file and to its standard output, which a desktop session sends to
  // a file: here the results go to the benchmark's own standard output, the log lines to a file.
  FILE* results = fdopen(dup(STDOUT_FILENO), "w");
  const int output = open((home.Native() + "/console-output.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(output, STDOUT_FILENO);
  close(output);

  PrivateDisplay display;
  std::string error;
  if (!display.Start(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  wxApp::SetInstance(new BenchmarkApp);
  char name[] = "feedwell_console_benchmark";
  char* wxArgv[] = {name, nullptr};
  int wxArgc = 1;
  if (!wxEntryStart(wxArgc, wxArgv) || !wxTheApp->CallOnInit()) return 1;
  StartLogging(GetLogsFolder(), "debug_{}");

  std::string job;
  for (int i = 0; i < lines; ++i) job += "G1 X" + std::to_string(i % 100) + " Y" + std::to_string(i % 37) + "\n";

  std::fprintf(results, "A %d-line job on the Grbl 1.1 fake at the pseudo-terminal's speed, through the window\n",
               lines);
  std::vector<Result> closed, open;
  for (int round = 0; round < rounds; ++round) {
    closed.push_back(RunJob(false, job, lines, home));
    Print(results, "closed", closed.back());
    open.push_back(RunJob(true, job, lines, home));
    Print(results, "open", open.back());
  }
  const std::vector<double> openLatencies = AllLatencies(open);
  const std::vector<double> closedLatencies = AllLatencies(closed);
  std::fprintf(results, "all %d rounds:\n  console closed  ", rounds);
  PrintLatencies(results, closedLatencies);
  std::fprintf(results, "  console open    ");
  PrintLatencies(results, openLatencies);
  std::vector<double> closedSeconds, openSeconds;
  for (const Result& run : closed) closedSeconds.push_back(run.seconds);
  for (const Result& run : open) openSeconds.push_back(run.seconds);
  std::fprintf(results, "console open against closed:\n");
  const double openP99 = Percentile(openLatencies, 0.99);
  const double durationRatio = Percentile(openSeconds, 0.5) / Percentile(closedSeconds, 0.5);
  std::fprintf(results, "  latency p99 with the console open %.2f ms (goal within one 60 Hz frame, %.1f ms)\n", openP99,
               kFrameMs);
  std::fprintf(results, "  latency p99 ratio %.2f, what the console's paint adds\n",
               openP99 / Percentile(closedLatencies, 0.99));
  std::fprintf(results, "  job duration ratio %.3f, medians of the rounds (goal at most 1.05)\n", durationRatio);
  StopLogging();
  wxEntryCleanup();
  return openP99 <= kFrameMs && durationRatio <= 1.05 ? 0 : 1;
}
