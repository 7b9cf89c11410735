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
// - The whole program (the feedwell executable with its window on a private X server) running a job
//   given on its command line into the Grbl 1.1 fake at the pseudo-terminal's speed: the processor
//   time of all its threads for each line of the job, beside the minimal streamer's (its own
//   thread's) for each line of the same job on the same kind of fake. Goal: at most 4 times the
//   minimal streamer's.
//
//   feedwell_streaming_benchmark [--fast-lines N] [--paced-lines N] [--program-lines N] [--parse-us N]
//                                [--repeats N]   (a job of 0 lines leaves its part out)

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
#include "testing/ProcessorTime.h"
#include "testing/wx/ProgramOnPrivateDisplay.h"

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

std::string JobText(const std::vector<std::string>& job) {
  std::string text;
  for (const std::string& line : job) text += line + "\n";
  return text;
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
  const auto start = Clock::now();
  controller->RunToolpath(MakeJobFile(JobText(job)));
  while (fake->LineCount() < job.size()) {
    controller->Update();
    fake->WaitUntil([&] { return fake->LineCount() >= job.size(); },
                    std::chrono::duration_cast<std::chrono::milliseconds>(updatePeriod));
  }
  const double seconds = Seconds(Clock::now() - start);
  CheckStream(*fake, job, "controller");
  return job.size() / seconds;
}

struct ReferenceRun {
  double rate = 0;           // lines a second
  double cpuPerLine = 0;     // seconds of the streamer's thread on the processor for each line
};

// Plain blocking reads and writes with the same character counting and window.
ReferenceRun StreamWithReference(const std::vector<std::string>& job, const Setup& setup, int windowBytes) {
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
  const double cpuBefore = ThisThreadCpuSeconds();
  for (const std::string& line : job) {
    const std::string text = line + "\n";
    const int length = static_cast<int>(text.size());
    while (!inFlight.empty() && inFlightBytes + length > windowBytes) readReplies();
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::exit(1);
    inFlight.push_back(length);
    inFlightBytes += length;
  }
  while (!inFlight.empty()) readReplies();
  const double cpu = ThisThreadCpuSeconds() - cpuBefore;
  const double seconds = Seconds(Clock::now() - start);
  ::close(fd);
  CheckStream(*fake, job, "reference");
  return {job.size() / seconds, cpu / static_cast<double>(job.size())};
}

// The whole program runs the job into the fake; the processor time of all its threads for each line
// of the job, from the moment the machine lets the job start until the job's closing line arrives.
// The machine reports that it moves until the program has started, connected and loaded the job,
// so that none of that counts. Negative when the program did not run the job.
double ProgramCpuPerLine(const std::vector<std::string>& job) {
  GrblFake fake(Dialect::Grbl11);
  fake.SetMoving(true);
  ProgramOnPrivateDisplay program(fake.PortName(), "CutImmediately=true\n",
                                  "[Dimensions]\nX=300\nY=200\nZ=50\n[Homing]\nEnabled=false\n[Motion]\nJogFeedrate=20\n");
  const std::string jobPath = program.WriteFile("benchmark.nc", JobText(job));
  std::string error;
  if (!program.Start(FEEDWELL_PROGRAM, {"benchmark", jobPath}, error)) {
    std::fprintf(stderr, "no private X server: %s\n", error.c_str());
    return -1;
  }
  // Connected once it has asked for the settings; the start-up's own work (the first paints, the
  // splash's end, the job's load) is over a few seconds later.
  const auto asked = [&] {
    const std::vector<std::string> lines = fake.Lines();
    return std::find(lines.begin(), lines.end(), "$$") != lines.end();
  };
  if (!fake.WaitUntil(asked, std::chrono::seconds(30))) {
    std::fprintf(stderr, "the program did not connect (its output: %s)\n", program.OutputPath().c_str());
    return -1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const size_t before = fake.LineCount();
  const double cpuBefore = ProcessCpuSeconds(program.Pid());
  fake.SetMoving(false);
  const bool ran = fake.WaitUntil([&] { return fake.LineCount() >= before + job.size() + 1; }, std::chrono::minutes(10));
  const double cpu = ProcessCpuSeconds(program.Pid()) - cpuBefore;
  const std::vector<std::string> lines = fake.Lines();
  if (!ran || !std::equal(job.begin(), job.end(), lines.begin() + static_cast<std::ptrdiff_t>(before)) ||
      fake.Overflowed()) {
    std::fprintf(stderr, "the program's stream was wrong\n");
    return -1;
  }
  return cpu / static_cast<double>(job.size());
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
  const int programLines = ReadOption(argc, argv, "--program-lines", 100000);
  const std::chrono::microseconds parseTime(ReadOption(argc, argv, "--parse-us", 500));
  const int repeats = std::max(1, ReadOption(argc, argv, "--repeats", 5));

  if (fastLines > 0) {
    const std::vector<std::string> job = MakeJob(fastLines);
    const Setup fast;
    std::printf("Streaming %d short lines to the Grbl 1.1 fake at the pseudo-terminal's speed, %d repeats\n",
                fastLines, repeats);
    std::vector<double> reference, quick, timer, quickRatio, timerRatio;
    for (int i = 0; i < repeats; ++i) {
      reference.push_back(StreamWithReference(job, fast, 128).rate);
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
        reference.push_back(StreamWithReference(job, paced, window).rate);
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

  if (programLines > 0) {
    const std::vector<std::string> job = MakeJob(programLines);
    std::printf("The whole program, a %d-line job on its command line into the Grbl 1.1 fake at the "
                "pseudo-terminal's speed, %d repeats\n",
                programLines, repeats);
    std::vector<double> reference, program, ratio;
    for (int i = 0; i < repeats; ++i) {
      reference.push_back(StreamWithReference(job, Setup{}, 128).cpuPerLine * 1e6);
      program.push_back(ProgramCpuPerLine(job) * 1e6);
      if (program.back() < 0) return 1;
      ratio.push_back(program.back() / reference.back());
      std::printf("  repeat %d: the program %.2f us of processor time a line, the minimal streamer %.2f (%.2f times)\n",
                  i + 1, program.back(), reference.back(), ratio.back());
    }
    const Summary programSummary = Summarise(program);
    const Summary referenceSummary = Summarise(reference);
    const Summary ratioSummary = Summarise(ratio);
    std::printf("  %-46s median %9.2f us a line (%.2f-%.2f)\n", "the minimal streamer:", referenceSummary.Median,
                referenceSummary.Lowest, referenceSummary.Highest);
    std::printf("  %-46s median %9.2f us a line (%.2f-%.2f), ratio median %.2f (%.2f-%.2f) (goal at most 4)\n",
                "the whole program:", programSummary.Median, programSummary.Lowest, programSummary.Highest,
                ratioSummary.Median, ratioSummary.Lowest, ratioSummary.Highest);
  }
  return 0;
}
