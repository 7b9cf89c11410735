// A board that floods the line: Feedwell's core, polled every 100 ms as the program does, connected
// to a Grbl 1.1 fake that sends messages as fast as the pseudo-terminal carries them, for a while
// (10 s unless given). Prints the resident size while idle and its peak during the flood, and how
// soon a job given right after the flood reaches the machine and ends.
//
// Goals: the peak within 50 MiB of the idle figure; the job's first line at the machine within
// 0.5 s and the job finished within 2 s.
//
//   feedwell_flood_benchmark [seconds]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "feedwell/controllers/ICNCController.h"
#include "feedwell/core/FeedwellApp.h"
#include "feedwell/core/benchmarks/ProcessMemory.h"
#include "feedwell/core/ipc/MachineStateMemory.h"
#include "feedwell/core/ipc/MessageQueue.h"
#include "testing/GrblFake.h"
#include "testing/InterprocessIsolation.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TemporaryFolder.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double MiB(long kib) { return static_cast<double>(kib) / 1024.0; }

}  // namespace

int main(int argc, char** argv) {
  const std::chrono::seconds duration(argc > 1 ? std::atoi(argv[1]) : 10);
  TemporaryFolder home;
  ScopedEnvironment environment;
  InterprocessIsolation interprocess;
  environment.Set("XDG_DATA_HOME", home.Native());
  // As in the program, every poll looks at the queue and publishes the machine's state.
  if (!CreateMessageQueue() || !CreateMachineStateMemory()) {
    std::fprintf(stderr, "the message queue or the shared machine state cannot be made\n");
    return 1;
  }
  GrblFake machine(GrblFake::Dialect::Grbl11);

  FeedwellApp app;
  app.SetPollIntervalMs(100);
  app.CreateController(L"Grbl");
  const auto tick = std::chrono::milliseconds(app.GetPollIntervalMs());
  bool finished = false;
  app.ToolpathFinished.connect([&] { finished = true; });
  if (!app.GetController()->Connect(machine.PortName())) return 1;
  // Polls as the main window's timer does, for a while or until the condition holds.
  const auto pollUntil = [&](Clock::duration limit, auto condition) {
    const auto end = Clock::now() + limit;
    for (auto next = Clock::now() + tick; !condition() && Clock::now() < end; next += tick) {
      std::this_thread::sleep_until(next);
      app.Poll();
    }
    return condition();
  };
  const auto connected = [&] {
    MachineState state;
    app.GetMachineState(state);
    return state.Connected && state.State == MachineStateKind::Idle;
  };
  if (!pollUntil(std::chrono::seconds(10), connected)) {
    std::printf("the machine never showed as connected\n");
    return 1;
  }
  pollUntil(std::chrono::seconds(2), [] { return false; });
  const long idle = StatusKiB("VmRSS");

  machine.SetChatter(true);
  long peak = idle;
  const auto floodEnd = Clock::now() + duration;
  pollUntil(duration + std::chrono::seconds(1), [&] {
    peak = std::max(peak, StatusKiB("VmRSS"));
    return Clock::now() >= floodEnd;
  });
  machine.SetChatter(false);
  const size_t flooded = machine.ChatterLines();

  std::string job;
  const int lines = 200;
  for (int i = 0; i < lines; ++i) job += "G1 X" + std::to_string(i % 100) + " F1000\n";
  const size_t linesBefore = machine.LineCount();
  const auto given = Clock::now();
  app.AddToolpath("after-the-flood.nc", job);
  app.RunCurrentToolpath();
  pollUntil(std::chrono::seconds(30), [&] { return machine.LineCount() > linesBefore; });
  const double firstLine = Seconds(Clock::now() - given);
  pollUntil(std::chrono::seconds(30), [&] { return finished; });
  const double done = Seconds(Clock::now() - given);
  peak = std::max(peak, StatusKiB("VmRSS"));

  const double added = MiB(peak - idle);
  std::printf("A %lld s flood of %zu lines (%.0f lines/s) from a Grbl 1.1 board, polled every 100 ms\n",
              static_cast<long long>(duration.count()), flooded, flooded / static_cast<double>(duration.count()));
  std::printf("  resident: %.1f MiB idle, %.1f MiB at the peak: %+.1f MiB (goal within 50 MiB)\n", MiB(idle), MiB(peak),
              added);
  std::printf("  a %d-line job given right after: first line at the machine after %.3f s (goal 0.5 s), finished "
              "after %.3f s (goal 2 s)%s\n",
              lines, firstLine, done, finished ? "" : " -- never finished");
  return added <= 50.0 && firstLine <= 0.5 && finished && done <= 2.0 ? 0 : 1;
}
