// Loading large jobs, measured side by side in one run. Feedwell's core, polled every 100 ms as the
// window's timer does, with "cut immediately" on, is connected to a Grbl 1.1 fake board on a
// pseudo-terminal; the board runs in a process of its own (what it records of a job is not this
// process's memory), behind a relay that notes on the wire when status queries and the job's first
// line arrive. Each section is a function of its own:
//
//  - Memory: jobs of 3-, 8- and 25-byte lines (256 MiB each unless told): the peak the load adds to
//    the resident size, and what the running job adds above the idle program, against the file.
//    Goals: the peak at most 1.5 times the file, the running job under 64 MiB.
//  - Load: a job of 1 GiB (25-byte lines unless told), from the request to its first line on the
//    wire, beside `wc -l` on the same cached file, run just before it, in rounds (3 unless told);
//    and the longest gap between status queries on the wire over 3 s from the request (the load,
//    the rest of its copy, the job streaming), beside the longest over as long a while at rest
//    (the controller asks every 0.5 s). Goals: at most 5 times `wc -l`; no gap longer than at rest
//    by more than 0.3 s.
//  - Queue: a message's cost in the message queue against the interprocess library's own
//    (QueueCost), last, since it makes a queue of its own.
//
//   feedwell_load_benchmark [--memory-mib N] [--load-mib N] [--load-line-bytes N] [--rounds N]

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "feedwell/controllers/ICNCController.h"
#include "feedwell/core/FeedwellApp.h"
#include "feedwell/core/benchmarks/ProcessMemory.h"
#include "feedwell/core/benchmarks/QueueCost.h"
#include "feedwell/core/ipc/MachineStateMemory.h"
#include "feedwell/core/ipc/MessageQueue.h"
#include "testing/GrblFake.h"
#include "testing/InterprocessIsolation.h"
#include "testing/PseudoTerminal.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TemporaryFolder.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
double MiB(double bytes) { return bytes / (1024.0 * 1024.0); }

// What the relay saw on the wire since the last mark: the longest gap between two status queries
// (seconds), how many came, and when the first line other than a query came (-1: none yet).
struct Wire {
  double LongestGap = 0;
  long Queries = 0;
  double FirstLineAt = -1;
};

double Now() { return Seconds(Clock::now().time_since_epoch()); }

// The relay between the host's pseudo-terminal and the fake's, in the board's process.
void Relay(PseudoTerminal& host, const std::string& device, int commands, int replies) {
  const int board = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios raw{};
  ::tcgetattr(board, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(board, TCSANOW, &raw);
  Wire wire;
  double lastQuery = -1;
  bool marked = false;
  char buffer[65536];
  pollfd fds[3] = {{host.MasterFd(), POLLIN, 0}, {board, POLLIN, 0}, {commands, POLLIN, 0}};
  for (;;) {
    if (::poll(fds, 3, -1) < 0) continue;
    if (fds[0].revents & POLLIN) {
      const ssize_t count = ::read(host.MasterFd(), buffer, sizeof buffer);
      const double now = Now();
      for (ssize_t i = 0; i < count; ++i) {
        if (buffer[i] == '?') {
          if (marked && lastQuery >= 0) wire.LongestGap = std::max(wire.LongestGap, now - lastQuery);
          lastQuery = now;
          if (marked) ++wire.Queries;
        } else if (marked && wire.FirstLineAt < 0 && buffer[i] >= 0x20) {
          wire.FirstLineAt = now;
        }
      }
      if (count > 0 && ::write(board, buffer, static_cast<size_t>(count)) < 0) return;
    }
    if (fds[1].revents & POLLIN) {
      const ssize_t count = ::read(board, buffer, sizeof buffer);
      if (count > 0 && ::write(host.MasterFd(), buffer, static_cast<size_t>(count)) < 0) return;
    }
    if (fds[2].revents & (POLLIN | POLLHUP)) {
      char command = 0;
      if (::read(commands, &command, 1) != 1 || command == 'q') return;
      if (command == 'm') {
        wire = Wire();
        marked = true;
        lastQuery = Now();
      } else {
        // The gap since the last query counts up to the job's first line, or to now.
        Wire told = wire;
        if (marked && lastQuery >= 0) told.LongestGap = std::max(told.LongestGap, (told.FirstLineAt >= 0 ? told.FirstLineAt : Now()) - lastQuery);
        if (::write(replies, &told, sizeof told) != static_cast<ssize_t>(sizeof told)) return;
      }
    }
  }
}

// The Grbl 1.1 fake and its relay in a process of their own, made before this process has threads.
class Board {
 public:
  Board() {
    int down[2];
    int up[2];
    if (::pipe(down) != 0 || ::pipe(up) != 0) std::exit(1);
    child_ = ::fork();
    if (child_ == 0) {
      ::close(down[1]);
      ::close(up[0]);
      // A board has a processor of its own: what the load costs this computer does not delay what
      // it notes of the wire (best effort; refused without the right to raise a priority).
      ::setpriority(PRIO_PROCESS, 0, -10);
      {
        GrblFake fake(GrblFake::Dialect::Grbl11);
        PseudoTerminal host;
        const std::string name = host.SlaveName() + "\n";
        if (::write(up[1], name.data(), name.size()) < 0) ::_exit(1);
        Relay(host, fake.PortName(), down[0], up[1]);
      }
      ::_exit(0);
    }
    ::close(down[0]);
    ::close(up[1]);
    commands_ = down[1];
    replies_ = up[0];
    char c = 0;
    while (::read(replies_, &c, 1) == 1 && c != '\n') port_ += c;
  }
  ~Board() {
    Command('q');
    ::close(commands_);
    ::close(replies_);
    ::waitpid(child_, nullptr, 0);
  }

  const std::string& PortName() const { return port_; }
  // From now on: the gaps between queries and the first line.
  void Mark() { Command('m'); }
  Wire Read() {
    Command('r');
    Wire wire;
    if (::read(replies_, &wire, sizeof wire) != static_cast<ssize_t>(sizeof wire)) std::exit(1);
    return wire;
  }

 private:
  void Command(char c) {
    if (::write(commands_, &c, 1) != 1) std::exit(1);
  }

  pid_t child_ = -1;
  int commands_ = -1;
  int replies_ = -1;
  std::string port_;
};

// Feedwell's core on the board, polled as the window's timer polls it.
class Core {
 public:
  explicit Core(Board& board) : board_(board) {
    app_.SetPollIntervalMs(100);
    app_.CreateController(L"Grbl");
    if (!app_.GetController()->Connect(board.PortName()) || !PollUntil(std::chrono::seconds(20), [&] { return Idle(); })) {
      std::printf("the machine never showed as idle\n");
      std::exit(1);
    }
  }

  FeedwellApp& App() { return app_; }
  Board& Machine() { return board_; }

  bool Idle() {
    MachineState state;
    app_.GetMachineState(state);
    return state.Connected && state.State == MachineStateKind::Idle && !app_.GetController()->IsRunningToolpath();
  }
  // Polls every 100 ms until the condition holds (true), or for the time given (false); each tick
  // calls also, once polled.
  bool PollUntil(Clock::duration limit, const std::function<bool()>& condition, const std::function<void()>& also = {}) {
    const auto end = Clock::now() + limit;
    for (auto next = Clock::now(); Clock::now() < end; next += std::chrono::milliseconds(100)) {
      std::this_thread::sleep_until(next);
      app_.Poll();
      if (also) also();
      if (condition()) return true;
    }
    return false;
  }
  // Ends the running job and waits until the machine is idle again.
  void StopJob() {
    app_.EmergencyStop();
    PollUntil(std::chrono::seconds(20), [&] { return Idle(); });
    PollUntil(std::chrono::seconds(1), [] { return false; });
  }

 private:
  Board& board_;
  FeedwellApp app_;
};

// A line of a raster or finishing job, of this many characters: a power word, then moves.
std::string Line(std::size_t i, std::size_t length) {
  const std::string words[] = {"X" + std::to_string(i % 1000) + "." + std::to_string(i % 7),
                               "Y" + std::to_string(i / 7 % 1000) + ".5", "S" + std::to_string(i % 100), "F1500"};
  std::string line = "S" + std::to_string(i % 10);
  for (std::size_t w = 0; line.size() + 1 + words[w % 4].size() <= length; ++w) line += " " + words[w % 4];
  // The last number takes what is left.
  line.resize(std::max(line.size(), length), '0');
  return line;
}

// A job file of so many bytes whose lines are lineBytes long, their line feed included.
std::string WriteJob(const std::string& path, std::size_t bytes, std::size_t lineBytes) {
  std::string block;
  for (std::size_t i = 0; block.size() + lineBytes <= (1 << 20); ++i) block += Line(i, lineBytes - 1) + "\n";
  std::ofstream file(path, std::ios::binary);
  for (std::size_t written = 0; written < bytes; written += block.size()) {
    file.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), bytes - written)));
  }
  return path;
}

// What the job adds while it loads (the peak) and while it runs, for each line length.
void MemorySection(Core& core, const TemporaryFolder& home, std::size_t bytes) {
  std::printf("Memory, jobs of %.0f MiB (goals: the load's peak at most 1.5 times the file, the running job under 64 MiB):\n",
              MiB(static_cast<double>(bytes)));
  for (const std::size_t lineBytes : {3, 8, 25}) {
    const std::string path = WriteJob(home.Native() + "/memory.nc", bytes, lineBytes);
    core.PollUntil(std::chrono::seconds(1), [] { return false; });
    const long idle = StatusKiB("VmRSS");
    ResetPeak();
    bool added = false;
    const auto connection = core.App().ToolpathAdded.connect([&] { added = true; });
    core.App().LoadToolpathFile("memory.nc", path);
    if (!core.PollUntil(std::chrono::seconds(120), [&] { return added; })) {
      std::printf("  %zu-byte lines: the job was not loaded\n", lineBytes);
      std::exit(1);
    }
    connection.disconnect();
    const long loadPeak = StatusKiB("VmHWM") - idle;
    long running = 0;
    core.PollUntil(std::chrono::seconds(3), [] { return false; },
                   [&] { running = std::max(running, StatusKiB("VmRSS") - idle); });
    const bool streamed = core.App().GetController()->IsRunningToolpath();
    core.StopJob();
    std::remove(path.c_str());
    const double file = static_cast<double>(bytes);
    std::printf("  %2zu-byte lines: load peak %+7.1f MiB (%.3f of the file), running job %+6.1f MiB (%.3f of the file)%s\n",
                lineBytes, MiB(loadPeak * 1024.0), loadPeak * 1024.0 / file, MiB(running * 1024.0),
                running * 1024.0 / file, streamed ? "" : " [the job was not running]");
  }
}

// The seconds `wc -l` takes on the file.
double WcSeconds(const std::string& path) {
  const auto start = Clock::now();
  pid_t child = -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  char wc[] = "wc";
  char lines[] = "-l";
  std::string file = path;
  char* arguments[] = {wc, lines, file.data(), nullptr};
  if (posix_spawnp(&child, "wc", &actions, nullptr, arguments, environ) != 0) std::exit(1);
  posix_spawn_file_actions_destroy(&actions);
  ::waitpid(child, nullptr, 0);
  return Seconds(Clock::now() - start);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A large job from the request to its first line on the wire, beside `wc -l` run just before it,
// in rounds; the status queries on the wire over a while from the request (the load, the rest of
// its copy, its first lines streaming), beside as long a while at rest.
void LoadSection(Core& core, const TemporaryFolder& home, std::size_t bytes, std::size_t lineBytes, int rounds) {
  const auto kWhile = std::chrono::seconds(3);
  const std::string path = WriteJob(home.Native() + "/load.nc", bytes, lineBytes);
  // The file is in the cache for both, as a job just written by a CAM program is.
  WcSeconds(path);
  std::printf("Load of %.0f MiB of %zu-byte lines, from the request to the first line on the wire, beside wc -l "
              "(the median of 3) just before; the longest gap between status queries on the wire over %lld s from "
              "the request, beside as long a while at rest (the controller asks every 0.5 s):\n",
              MiB(static_cast<double>(bytes)), lineBytes, static_cast<long long>(kWhile.count()));
  std::vector<double> ratios;
  std::vector<double> excess;
  for (int round = 1; round <= rounds; ++round) {
    const double wc = Median({WcSeconds(path), WcSeconds(path), WcSeconds(path)});
    core.Machine().Mark();
    const double asked = Now();
    core.App().LoadToolpathFile("load.nc", path);
    Wire wire;
    const bool started = core.PollUntil(std::chrono::seconds(300), [&] {
      wire = core.Machine().Read();
      return wire.FirstLineAt >= 0;
    });
    if (!started) {
      std::printf("  the job's first line never reached the machine\n");
      std::exit(1);
    }
    core.PollUntil(kWhile - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(Now() - asked)),
                   [] { return false; });
    const Wire loading = core.Machine().Read();
    core.StopJob();
    core.Machine().Mark();
    core.PollUntil(kWhile, [] { return false; });
    const Wire rest = core.Machine().Read();
    const double seconds = wire.FirstLineAt - asked;
    ratios.push_back(seconds / wc);
    excess.push_back(loading.LongestGap - rest.LongestGap);
    std::printf("  round %d: %.2f s, wc -l %.2f s: %.2f times; the longest gap %.3f s (%ld queries), at rest %.3f s "
                "(%ld queries)\n",
                round, seconds, wc, seconds / wc, loading.LongestGap, loading.Queries, rest.LongestGap, rest.Queries);
  }
  std::remove(path.c_str());
  std::printf("  median: %.2f times wc -l (goal at most 5); the load lengthens the longest gap by %.3f s (goal: "
              "no more than 0.3 s beyond the controller's own period)\n",
              Median(ratios), Median(excess));
}

std::size_t Option(int argc, char** argv, const char* name, std::size_t otherwise) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return static_cast<std::size_t>(std::atoll(argv[i + 1]));
  }
  return otherwise;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t memoryBytes = Option(argc, argv, "--memory-mib", 256) << 20;
  const std::size_t loadBytes = Option(argc, argv, "--load-mib", 1024) << 20;
  const std::size_t loadLineBytes = Option(argc, argv, "--load-line-bytes", 25);
  // Before any thread: the board's process is forked from this one.
  Board board;
  TemporaryFolder home;
  ScopedEnvironment environment;
  InterprocessIsolation interprocess;
  environment.Set("XDG_DATA_HOME", home.Native());
  environment.Set("XDG_CACHE_HOME", home.Native() + "/cache");
  home.WriteFile("Feedwell/Feedwell.ini", "[Setup]\nCutImmediately=true\n[MachineTool]\nController=Grbl\n");
  // The poll reads the one and publishes into the other.
  CreateMessageQueue();
  CreateMachineStateMemory();
  {
    Core core(board);
    MemorySection(core, home, memoryBytes);
    LoadSection(core, home, loadBytes, loadLineBytes, static_cast<int>(Option(argc, argv, "--rounds", 3)));
  }
  PrintQueueCost();
  return 0;
}
