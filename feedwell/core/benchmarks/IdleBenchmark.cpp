// The cost of being connected and idle: Feedwell's core as the program runs it (the poll every
// 100 ms, which updates the controller and publishes the machine state, the HTTP API on its four
// threads, the message queue), connected to a Grbl fake on a link paced like 115200 baud, for
// Grbl 0.9 and Grbl 1.1. Prints the processor time of every thread but the fake's, as a share of
// one core.
//
// Goal: below 0.5 % of a core. The windows are not part of it.
//
//   feedwell_idle_benchmark [seconds]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "feedwell/controllers/ICNCController.h"
#include "feedwell/core/FeedwellApp.h"
#include "feedwell/core/benchmarks/ThreadTime.h"
#include "feedwell/core/ipc/MachineStateMemory.h"
#include "feedwell/core/ipc/MessageQueue.h"
#include "testing/GrblFake.h"
#include "testing/InterprocessIsolation.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TemporaryFolder.h"

namespace {

using Clock = std::chrono::steady_clock;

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
  const double used = CpuSecondsExcept(GrblFake::ThreadName) - before;
  return 100.0 * used / std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::chrono::seconds duration(argc > 1 ? std::atoi(argv[1]) : 20);
  std::printf("Connected and idle for %lld s, polled every 100 ms, HTTP API on\n",
              static_cast<long long>(duration.count()));
  bool met = true;
  for (const auto& [dialect, name, label] :
       {std::tuple{GrblFake::Dialect::Grbl09, L"Grbl 0.9", "Grbl 0.9"}, std::tuple{GrblFake::Dialect::Grbl11, L"Grbl", "Grbl 1.1"}}) {
    const double percent = IdlePercent(dialect, name, duration);
    if (percent < 0) {
      std::printf("  %s: the machine never showed as connected\n", label);
      return 1;
    }
    std::printf("  %s: %.3f %% of a core (goal below 0.5 %%)\n", label, percent);
    met = met && percent < 0.5;
  }
  return met ? 0 : 1;
}
