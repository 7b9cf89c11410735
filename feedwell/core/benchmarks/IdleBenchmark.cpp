// The cost of being connected and idle: Feedwell's core as the program runs it (the poll every
// 100 ms, which updates the controller and publishes the machine state, the HTTP API on its four
// threads, the message queue), connected to a Grbl fake on a link paced like 115200 baud, for
// Grbl 0.9 and Grbl 1.1; then the whole program (the feedwell executable with its window on a
// private X server, its settings' default of no HTTP API) connected to the Grbl 1.1 fake in the
// same way. Prints the processor time of every thread but the fake's, as a share of one core.
// Beside the whole program, on the same display and over the same time, runs its simple peer: a
// window whose main loop the same 100 ms timer wakes, with nothing to do (feedwell_idle_peer).
//
// Goals: below 0.5 % of a core for the core; for the whole program at most 0.3 %, which is twice
// what the peer takes on the machines it was set on: the program's figure is held against twice
// the peer's, so that a machine on which waking alone costs more does not fail it.
//
//   feedwell_idle_benchmark [seconds] [--program]     (--program: the whole program and its peer alone)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "feedwell/controllers/ICNCController.h"
#include "feedwell/core/FeedwellApp.h"
#include "feedwell/core/ipc/MachineStateMemory.h"
#include "feedwell/core/ipc/MessageQueue.h"
#include "testing/ChildProcess.h"
#include "testing/GrblFake.h"
#include "testing/InterprocessIsolation.h"
#include "testing/ProcessorTime.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TemporaryFolder.h"
#include "testing/wx/ProgramOnPrivateDisplay.h"

namespace {

using Clock = std::chrono::steady_clock;

double PercentOfACore(double seconds, Clock::time_point since) {
  return 100.0 * seconds / std::chrono::duration<double>(Clock::now() - since).count();
}

// The share of a core used while connected and idle for the duration; negative when the machine
// never showed as connected.
double IdlePercent(GrblFake::Dialect dialect, const wchar_t* controllerName, std::chrono::seconds duration) {
  TemporaryFolder home;
  ScopedEnvironment environment;
  InterprocessIsolation interprocess;
  environment.Set("XDG_DATA_HOME", home.Native());
  GrblFake machine(dialect);
  machine.SetBaudRate(115200);

  FeedwellApp app;
  CreateMessageQueue();
  WebInterfaceSettings web;
  web.Address = "127.0.0.1";
  web.Port = 0;
  if (!app.StartWebInterface(web)) return -1;
  app.SetPollIntervalMs(100);
  app.CreateController(controllerName);
  CreateMachineStateMemory();
  if (!app.GetController()->Connect(machine.PortName())) return -1;
  const auto tick = std::chrono::milliseconds(app.GetPollIntervalMs());
  const auto connectBy = Clock::now() + std::chrono::seconds(10);
  MachineState state;
  while (!(state.Connected && state.State == MachineStateKind::Idle) && Clock::now() < connectBy) {
    app.Poll();
    app.GetMachineState(state);
    std::this_thread::sleep_for(tick);
  }
  if (!state.Connected) return -1;

  const double before = CpuSecondsExcept(GrblFake::ThreadName);
  const auto start = Clock::now();
  for (auto next = start + tick; next - start <= duration; next += tick) {
    std::this_thread::sleep_until(next);
    app.Poll();
  }
  return PercentOfACore(CpuSecondsExcept(GrblFake::ThreadName) - before, start);
}

struct ProgramFigures {
  double program = -1;  // negative when it never showed as connected
  double peer = -1;
};

// The same for the whole program over the duration, and for the peer beside it.
ProgramFigures ProgramIdlePercent(std::chrono::seconds duration) {
  ProgramFigures figures;
  GrblFake machine(GrblFake::Dialect::Grbl11);
  machine.SetBaudRate(115200);
  ProgramOnPrivateDisplay program(machine.PortName());
  std::string error;
  if (!program.Start(FEEDWELL_PROGRAM, {}, error)) {
    std::printf("  no private X server: %s\n", error.c_str());
    return figures;
  }
  ChildProcess peer({FEEDWELL_IDLE_PEER});
  const auto connectBy = Clock::now() + std::chrono::seconds(30);
  MachineState state;
  while (!(ReadMachineState(state) && state.Connected && state.State == MachineStateKind::Idle)) {
    if (Clock::now() > connectBy || !program.IsRunning()) return figures;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The start-up's own work (the first paints, the splash's end) is not idling.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const double programBefore = CpuSecondsOf(program.Pid());
  const double peerBefore = CpuSecondsOf(peer.Pid());
  const auto start = Clock::now();
  std::this_thread::sleep_for(duration);
  figures.program = PercentOfACore(CpuSecondsOf(program.Pid()) - programBefore, start);
  figures.peer = peer.IsRunning() ? PercentOfACore(CpuSecondsOf(peer.Pid()) - peerBefore, start) : -1;
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  const std::chrono::seconds duration(argc > 1 ? std::atoi(argv[1]) : 20);
  const bool programOnly = argc > 2 && std::string(argv[2]) == "--program";
  std::printf("Connected and idle for %lld s, polled every 100 ms, HTTP API on\n",
              static_cast<long long>(duration.count()));
  bool met = true;
  for (const auto& [dialect, name, label] :
       {std::tuple{GrblFake::Dialect::Grbl09, L"Grbl 0.9", "Grbl 0.9"}, std::tuple{GrblFake::Dialect::Grbl11, L"Grbl", "Grbl 1.1"}}) {
    if (programOnly) break;
    const double percent = IdlePercent(dialect, name, duration);
    if (percent < 0) {
      std::printf("  %s: the machine never showed as connected\n", label);
      return 1;
    }
    std::printf("  %s: %.3f %% of a core (goal below 0.5 %%)\n", label, percent);
    met = met && percent < 0.5;
  }
  const ProgramFigures figures = ProgramIdlePercent(duration);
  if (figures.program < 0) {
    std::printf("  the whole program: the machine never showed as connected\n");
    return 1;
  }
  if (figures.peer <= 0) {
    std::printf("  the simple peer window did not run\n");
    return 1;
  }
  const double ratio = figures.program / figures.peer;
  std::printf("  the whole program, window included, Grbl 1.1: %.3f %% of a core\n", figures.program);
  std::printf("  its simple peer, a window woken every 100 ms: %.3f %% of a core\n", figures.peer);
  std::printf("  the program takes %.2f times what its peer takes (goal at most 2)\n", ratio);
  return met && ratio <= 2.0 ? 0 : 1;
}
