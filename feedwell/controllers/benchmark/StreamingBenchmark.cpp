// Streams jobs of short lines to the Grbl protocol fake, through the controller and through a
// minimal blocking streamer with the same character counting on the same kind of fake, and reports
// both rates and their ratio. Each measurement is repeated, the minimal streamer run beside the
// controller in every repeat, and the median and the spread (lowest to highest) of the repeats are
// printed.
//
// - At the pseudo-terminal's speed, Grbl 1.1, the controller updated every 1 ms and every 100 ms.
//   Goal: 0.90 of the minimal streamer with 1 ms updates.
// - Paced like a 115200-baud link (11,520 bytes a second each way) with a parse time for every line
//   as the firmware has, for Grbl 0.9 and Grbl 1.1, the controller updated every 100 ms as the
//   application's timer does, polling status as the application's controllers do. Goal: 0.97.
//
//   feedwell_streaming_benchmark [--fast-lines N] [--paced-lines N] [--parse-us N] [--repeats N]
//   (a job of 0 lines leaves its part out)

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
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
#include "feedwell/controllers/JobFile.h"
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

// The fake took the job's lines, in order; the controller's job ends with its closing line, which
// may have gone out too.
void CheckStream(const GrblFake& fake, const std::vector<std::string>& job, const char* who) {
  std::vector<std::string> lines = fake.Lines();
  if (lines.size() == job.size() + 1 && lines.back() == "G4 P0") lines.pop_back();
  if (fake.Overflowed() || lines != job) {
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
  controller->RunToolpath(MakeJobFile(program));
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

// The median and the spread of a measurement's repeats.
struct Summary {
  double Median = 0;
  double Lowest = 0;
  double Highest = 0;
};

Summary Summarise(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {median, values.front(), values.back()};
}

void PrintRate(const char* label, const std::vector<double>& rates) {
  const Summary rate = Summarise(rates);
  std::printf("  %-46s median %9.1f lines/s (%.1f-%.1f)\n", label, rate.Median, rate.Lowest, rate.Highest);
}

void PrintRatio(const char* label, const std::vector<double>& rates, const std::vector<double>& ratios,
                const char* goal) {
  const Summary rate = Summarise(rates);
  const Summary ratio = Summarise(ratios);
  std::printf("  %-46s median %9.1f lines/s, ratio median %.3f (%.3f-%.3f)%s\n", label, rate.Median,
              ratio.Median, ratio.Lowest, ratio.Highest, goal);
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
  const int repeats = std::max(1, ReadOption(argc, argv, "--repeats", 5));

  if (fastLines > 0) {
    const std::vector<std::string> job = MakeJob(fastLines);
    const Setup fast;
    std::printf("Streaming %d short lines to the Grbl 1.1 fake at the pseudo-terminal's speed, %d repeats\n",
                fastLines, repeats);
    std::vector<double> reference, quick, timer, quickRatio, timerRatio;
    for (int i = 0; i < repeats; ++i) {
      reference.push_back(StreamWithReference(job, fast, 128));
      quick.push_back(StreamWithController(job, fast, std::chrono::microseconds(1000)));
      timer.push_back(StreamWithController(job, fast, std::chrono::milliseconds(100)));
      quickRatio.push_back(quick.back() / reference.back());
      timerRatio.push_back(timer.back() / reference.back());
      std::printf("  repeat %d: reference %.0f lines/s, update every 1 ms %.0f (%.3f), every 100 ms %.0f (%.3f)\n",
                  i + 1, reference.back(), quick.back(), quickRatio.back(), timer.back(), timerRatio.back());
    }
    PrintRate("reference (blocking, 128-byte counting):", reference);
    PrintRatio("controller, update every 1 ms:", quick, quickRatio, " (goal 0.90)");
    PrintRatio("controller, update every 100 ms:", timer, timerRatio, "");
  }

  if (pacedLines > 0) {
    const std::vector<std::string> job = MakeJob(pacedLines);
    std::printf("Streaming %d short lines over a link paced like 115200 baud, %lld us to parse a line, %d repeats\n",
                pacedLines, static_cast<long long>(parseTime.count()), repeats);
    for (const Dialect dialect : {Dialect::Grbl09, Dialect::Grbl11}) {
      const Setup paced{dialect, 115200, parseTime};
      const int window = dialect == Dialect::Grbl09 ? 127 : 128;
      const char* name = dialect == Dialect::Grbl09 ? "Grbl 0.9" : "Grbl 1.1";
      std::vector<double> reference, controller, ratio;
      for (int i = 0; i < repeats; ++i) {
        reference.push_back(StreamWithReference(job, paced, window));
        controller.push_back(StreamWithController(job, paced, std::chrono::milliseconds(100)));
        ratio.push_back(controller.back() / reference.back());
        std::printf("  %s repeat %d: reference %.1f lines/s, controller %.1f (%.3f)\n", name, i + 1,
                    reference.back(), controller.back(), ratio.back());
      }
      const std::string referenceLabel = std::string(name) + ": reference (" + std::to_string(window) +
                                         "-byte counting):";
      const std::string controllerLabel = std::string(name) + ": controller, update every 100 ms:";
      PrintRate(referenceLabel.c_str(), reference);
      PrintRatio(controllerLabel.c_str(), controller, ratio, " (goal 0.97)");
    }
  }
  return 0;
}
