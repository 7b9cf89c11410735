// Streams jobs of short lines to the Grbl protocol fake, through the controller and through a
// minimal blocking streamer with the same character counting on the same kind of fake, and reports
// both rates and their ratio.
//
// - At the pseudo-terminal's speed, Grbl 1.1, the controller updated every 1 ms and every 100 ms.
//   Goal: 0.90 of the minimal streamer with 1 ms updates.
// - Paced like a 115200-baud link (11,520 bytes a second each way) with a parse time for every line
//   as the firmware has, for Grbl 0.9 and Grbl 1.1, the controller updated every 100 ms as the
//   application's timer does, polling status as the application's controllers do. Goal: 0.97.
//
//   feedwell_streaming_benchmark [--fast-lines N] [--paced-lines N] [--parse-us N]

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "feedwell/controllers/Grbl0.h"
#include "feedwell/controllers/Grbl1.h"
#include "testing/GrblFake.h"

namespace {

using Clock = std::chrono::steady_clock;
using Dialect = GrblFake::Dialect;

struct Setup {
  Dialect dialect = Dialect::Grbl11;
  int baudRate = 0;                     // 0: the pseudo-terminal's own speed
  std::chrono::microseconds parseTime{0};
};

std::unique_ptr<GrblFake> MakeFake(const Setup& setup) {
  auto fake = std::make_unique<GrblFake>(setup.dialect);
  fake->SetBaudRate(setup.baudRate);
  fake->SetLineTime(setup.parseTime);
  return fake;
}

std::vector<std::string> MakeJob(int lines) {
  std::vector<std::string> job;
  for (int i = 0; i < lines; ++i) job.push_back("G1 X" + std::to_string(i % 100) + " Y" + std::to_string(i % 37));
  return job;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void CheckStream(const GrblFake& fake, const std::vector<std::string>& job, const char* who) {
  if (fake.Overflowed() || fake.Lines() != job) {
    std::fprintf(stderr, "the %s's stream was wrong (%zu bytes dropped)\n", who, fake.DroppedBytes());
    std::exit(1);
  }
}

// The controller as the application drives it, its timer firing every updatePeriod. The job ends
// when the fake has answered its last line.
double StreamWithController(const std::vector<std::string>& job, const Setup& setup,
                            std::chrono::microseconds updatePeriod) {
  const auto fake = MakeFake(setup);
  // The poll intervals the application's controller factory gives.
  std::unique_ptr<Grbl> controller;
  if (setup.dialect == Dialect::Grbl09) {
    controller = std::make_unique<Grbl0>(BaudRate(115200), PollInterval(1.0));
  } else {
    controller = std::make_unique<Grbl1>(BaudRate(115200), PollInterval(0.5));
  }
  if (!controller->Connect(fake->PortName())) {
    std::fprintf(stderr, "cannot open %s\n", fake->PortName().c_str());
    std::exit(1);
  }
  // Connected once the banner is in.
  while (!controller->GetMachineState().Connected) {
    controller->Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::string program;
  for (const std::string& line : job) program += line + "\n";

  const auto start = Clock::now();
  controller->RunToolpath(program);
  while (fake->LineCount() < job.size()) {
    controller->Update();
    fake->WaitUntil([&] { return fake->LineCount() >= job.size(); },
                    std::chrono::duration_cast<std::chrono::milliseconds>(updatePeriod));
  }
  const double seconds = Seconds(Clock::now() - start);
  CheckStream(*fake, job, "controller");
  return job.size() / seconds;
}

// Plain blocking reads and writes with the same character counting and window.
double StreamWithReference(const std::vector<std::string>& job, const Setup& setup, int windowBytes) {
  const auto fake = MakeFake(setup);
  const int fd = ::open(fake->PortName().c_str(), O_RDWR | O_NOCTTY);
  termios settings{};
  ::tcgetattr(fd, &settings);
  ::cfmakeraw(&settings);
  ::tcsetattr(fd, TCSANOW, &settings);
  // The banner first, as the controller waits for it too.
  fake->WaitUntil([&] { return fake->Opens() > 0; });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ::tcflush(fd, TCIFLUSH);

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
    while (!inFlight.empty() && inFlightBytes + length > windowBytes) readReplies();
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::exit(1);
    inFlight.push_back(length);
    inFlightBytes += length;
  }
  while (!inFlight.empty()) readReplies();
  const double seconds = Seconds(Clock::now() - start);
  ::close(fd);
  CheckStream(*fake, job, "reference");
  return job.size() / seconds;
}

int ReadOption(int argc, char** argv, const std::string& name, int fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (argv[i] == name) return std::atoi(argv[i + 1]);
  }
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  const int fastLines = ReadOption(argc, argv, "--fast-lines", 50000);
  const int pacedLines = ReadOption(argc, argv, "--paced-lines", 5000);
  const std::chrono::microseconds parseTime(ReadOption(argc, argv, "--parse-us", 500));

  const std::vector<std::string> fastJob = MakeJob(fastLines);
  const Setup fast;
  std::printf("Streaming %d short lines to the Grbl 1.1 fake at the pseudo-terminal's speed\n", fastLines);
  const double reference = StreamWithReference(fastJob, fast, 128);
  std::printf("  reference (blocking, 128-byte counting): %9.0f lines/s\n", reference);
  const double quick = StreamWithController(fastJob, fast, std::chrono::microseconds(1000));
  std::printf("  controller, update every 1 ms:          %9.0f lines/s  ratio %.3f (goal 0.90)\n", quick,
              quick / reference);
  const double timer = StreamWithController(fastJob, fast, std::chrono::milliseconds(100));
  std::printf("  controller, update every 100 ms:        %9.0f lines/s  ratio %.3f\n", timer, timer / reference);

  const std::vector<std::string> pacedJob = MakeJob(pacedLines);
  std::printf("Streaming %d short lines over a link paced like 115200 baud, %lld us to parse a line\n", pacedLines,
              static_cast<long long>(parseTime.count()));
  for (const Dialect dialect : {Dialect::Grbl09, Dialect::Grbl11}) {
    const Setup paced{dialect, 115200, parseTime};
    const int window = dialect == Dialect::Grbl09 ? 127 : 128;
    const double pacedReference = StreamWithReference(pacedJob, paced, window);
    const double pacedController = StreamWithController(pacedJob, paced, std::chrono::milliseconds(100));
    std::printf("  %s: reference (%d-byte counting) %7.1f lines/s, controller (update every 100 ms) %7.1f lines/s"
                "  ratio %.3f (goal 0.97)\n",
                dialect == Dialect::Grbl09 ? "Grbl 0.9" : "Grbl 1.1", window, pacedReference, pacedController,
                pacedController / pacedReference);
  }
  return 0;
}
