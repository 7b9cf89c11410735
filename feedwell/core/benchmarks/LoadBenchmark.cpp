// Loading a large job: a G-code file of 1,000,000 lines is read from disk into a job and queued on
// a Grbl controller whose port is a pseudo-terminal (a Grbl machine fake answers on it), as a job
// that arrives with "cut immediately" on. Prints the time and the peak memory the load added,
// beside the file's size.
//
// Goal: the peak memory a load adds is at most 2.5 times the file's size (job files up to 1 GiB
// are taken).
//
//   feedwell_load_benchmark [lines]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "feedwell/controllers/ICNCController.h"
#include "feedwell/core/benchmarks/ProcessMemory.h"
#include "feedwell/core/benchmarks/QueueCost.h"
#include "feedwell/core/FeedwellApp.h"
#include "feedwell/core/ipc/MachineStateMemory.h"
#include "feedwell/core/ipc/MessageQueue.h"
#include "testing/GrblFake.h"
#include "testing/InterprocessIsolation.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TemporaryFolder.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string WriteJob(const std::string& path, int lines) {
  std::ofstream file(path, std::ios::binary);
  char line[64];
  for (int i = 0; i < lines; ++i) {
    std::snprintf(line, sizeof line, "G1 X%d.%03d Y%d.%03d F1500\n", i % 500, i % 1000, (i / 7) % 400, (i * 3) % 1000);
    file << line;
  }
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  const int lines = argc > 1 ? std::atoi(argv[1]) : 1000000;
  TemporaryFolder home;
  ScopedEnvironment environment;
  InterprocessIsolation interprocess;
  GrblFake machine(GrblFake::Dialect::Grbl11);
  environment.Set("XDG_DATA_HOME", home.Native());
  home.WriteFile("Feedwell/Feedwell.ini", "[Setup]\nCutImmediately=true\n[MachineTool]\nController=Grbl\n");
  const std::string job = WriteJob(home.Native() + "/job.nc", lines);
  const auto fileSize = std::ifstream(job, std::ios::binary | std::ios::ate).tellg();

  // The poll reads the one and publishes into the other.
  CreateMessageQueue();
  CreateMachineStateMemory();
  FeedwellApp app;
  app.CreateController(L"Grbl");
  if (!app.GetController()->Connect(machine.PortName())) return 1;
  MachineState state;
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (state.State != MachineStateKind::Idle && Clock::now() < deadline) {
    app.Poll();
    app.GetMachineState(state);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (state.State != MachineStateKind::Idle) return 1;

  const long before = StatusKiB("VmRSS");
  ResetPeak();
  const auto start = Clock::now();
  app.LoadToolpathFile("job.nc", job);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const long peak = StatusKiB("VmHWM");
  const double added = (peak - before) * 1024.0;
  std::printf("%d lines, file %.1f MB: loaded and queued in %.3f s, peak memory added %.1f MB (%.2f x the file; goal at most 2.5)%s\n",
              lines, fileSize / 1e6, seconds, added / 1e6, added / static_cast<double>(fileSize),
              app.IsRunPending() ? " [not started: machine not idle]" : "");
  PrintQueueCost();
  return 0;
}
