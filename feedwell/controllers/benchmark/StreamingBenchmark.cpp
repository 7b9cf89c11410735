// Streams a job of short lines to the Grbl protocol fake, through the controller and through a
// minimal blocking streamer with the same 128-byte character counting, and reports both rates and
// their ratio; then measures the CPU time that a connected, idle controller's threads use.
//
// Goals: the controller streams at 0.9 of the reference or better; idle, its threads use less than
// 1 % of a core.

#include <dirent.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "feedwell/controllers/Grbl1.h"
#include "testing/GrblFake.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kJobLines = 50000;
constexpr int kWindowBytes = 128;

std::vector<std::string> MakeJob() {
  std::vector<std::string> lines;
  for (int i = 0; i < kJobLines; ++i) {
    lines.push_back("G1 X" + std::to_string(i % 100) + " Y" + std::to_string(i % 37));
  }
  return lines;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The controller as the application drives it, with its timer firing every updatePeriod.
double StreamWithController(const std::vector<std::string>& job,
                            std::chrono::microseconds updatePeriod) {
  GrblFake fake(GrblFake::Dialect::Grbl11);
  Grbl1 controller(BaudRate(115200), PollInterval(1.0));
  bool finished = false;
  boost::signals2::scoped_connection progress =
      controller.ConnectProgressChanged([&](int remaining, int) { finished = remaining == 1; });
  if (!controller.Connect(fake.PortName())) {
    std::fprintf(stderr, "cannot open %s\n", fake.PortName().c_str());
    std::exit(1);
  }
  std::string program;
  for (const std::string& line : job) program += line + "\n";

  const auto start = Clock::now();
  controller.RunToolpath(program);
  while (!finished) {
    controller.Update();
    std::this_thread::sleep_for(updatePeriod);
  }
  const double seconds = Seconds(Clock::now() - start);
  if (fake.Overflowed() || fake.Lines().size() != job.size()) {
    std::fprintf(stderr, "the controller's stream was wrong\n");
    std::exit(1);
  }
  return job.size() / seconds;
}

// Plain blocking reads and writes with the same character counting.
double StreamWithReference(const std::vector<std::string>& job) {
  GrblFake fake(GrblFake::Dialect::Grbl11);
  const int fd = ::open(fake.PortName().c_str(), O_RDWR | O_NOCTTY);
  termios settings{};
  ::tcgetattr(fd, &settings);
  ::cfmakeraw(&settings);
  ::tcsetattr(fd, TCSANOW, &settings);

  std::deque<int> inFlight;
  int inFlightBytes = 0;
  std::string pending;
  const auto readReplies = [&] {
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return;
    pending.append(buffer, static_cast<size_t>(n));
    for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
      std::string reply = pending.substr(0, end);
      if (!reply.empty() && reply.back() == '\r') reply.pop_back();
      if ((reply == "ok" || reply.rfind("error", 0) == 0) && !inFlight.empty()) {
        inFlightBytes -= inFlight.front();
        inFlight.pop_front();
      }
    }
  };

  const auto start = Clock::now();
  for (const std::string& line : job) {
    const std::string text = line + "\n";
    const int length = static_cast<int>(text.size());
    while (!inFlight.empty() && inFlightBytes + length > kWindowBytes) readReplies();
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::exit(1);
    inFlight.push_back(length);
    inFlightBytes += length;
  }
  while (!inFlight.empty()) readReplies();
  const double seconds = Seconds(Clock::now() - start);
  ::close(fd);
  if (fake.Overflowed()) {
    std::fprintf(stderr, "the reference stream overflowed\n");
    std::exit(1);
  }
  return job.size() / seconds;
}

// CPU seconds used so far by the threads of this process with one of the names, from the
// scheduler's own accounting (nanoseconds on the processor), which ticks would blur.
double ThreadCpuSeconds(const std::vector<std::string>& names) {
  double nanoseconds = 0;
  DIR* tasks = ::opendir("/proc/self/task");
  if (!tasks) return 0;
  while (const dirent* entry = ::readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    const std::string task = std::string("/proc/self/task/") + entry->d_name;
    std::ifstream commFile(task + "/comm");
    std::string comm;
    std::getline(commFile, comm);
    if (std::find(names.begin(), names.end(), comm) == names.end()) continue;
    std::ifstream schedstat(task + "/schedstat");
    double onProcessor = 0;
    if (schedstat >> onProcessor) nanoseconds += onProcessor;
  }
  ::closedir(tasks);
  return nanoseconds / 1e9;
}

double IdleCpuPercent(std::chrono::seconds duration) {
  GrblFake fake(GrblFake::Dialect::Grbl11);
  Grbl1 controller;  // the application's poll: a status query every second
  if (!controller.Connect(fake.PortName())) std::exit(1);
  const std::vector<std::string> threads = {"serial-port", "line-streamer"};
  const double before = ThreadCpuSeconds(threads);
  const auto start = Clock::now();
  while (Clock::now() - start < duration) {
    controller.Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const double used = ThreadCpuSeconds(threads) - before;
  return 100.0 * used / Seconds(Clock::now() - start);
}

}  // namespace

int main() {
  const std::vector<std::string> job = MakeJob();
  std::printf("Streaming %d short lines to the Grbl fake on a pseudo-terminal\n", kJobLines);
  const double reference = StreamWithReference(job);
  std::printf("  reference (blocking, 128-byte counting): %9.0f lines/s\n", reference);
  const double fast = StreamWithController(job, std::chrono::microseconds(1000));
  std::printf("  controller, update every 1 ms:          %9.0f lines/s  ratio %.2f (goal 0.90)\n",
              fast, fast / reference);
  const double timer = StreamWithController(job, std::chrono::milliseconds(100));
  std::printf("  controller, update every 100 ms:        %9.0f lines/s  ratio %.2f\n", timer,
              timer / reference);

  std::printf("Connected and idle for 10 s, updated every 100 ms\n");
  const double idle = IdleCpuPercent(std::chrono::seconds(10));
  std::printf("  port and streamer threads: %.3f %% of a core (goal below 1 %%)\n", idle);
  return 0;
}
