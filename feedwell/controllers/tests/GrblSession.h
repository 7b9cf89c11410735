#pragma once
// A Grbl-family controller connected to the Grbl fake on a pseudo-terminal, as the controller
// tests drive it, and the jobs and kinds they share.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "feedwell/controllers/Emblaser.h"
#include "feedwell/controllers/Emblaser1_2.h"
#include "feedwell/controllers/Grbl0.h"
#include "feedwell/controllers/Grbl1.h"
#include "feedwell/controllers/JobFile.h"
#include "feedwell/controllers/tests/ControllerRecorder.h"
#include "testing/GrblFake.h"
#include "testing/Slowdown.h"

namespace grbl_session {

using Dialect = GrblFake::Dialect;

struct Kind {
  const char* name;
  Dialect dialect;
  std::function<std::unique_ptr<Grbl>()> make;
  std::string banner;
};

// Fast polling keeps the tests short; the application polls every one or two seconds.
inline const Kind kGrbl0{"Grbl0", Dialect::Grbl09,
                         [] { return std::make_unique<Grbl0>(BaudRate(115200), PollInterval(0.05)); }, ""};
inline const Kind kGrbl1{"Grbl1", Dialect::Grbl11,
                         [] { return std::make_unique<Grbl1>(BaudRate(115200), PollInterval(0.05)); }, ""};
inline const Kind kEmblaser{"Emblaser", Dialect::Grbl09, [] { return std::make_unique<Emblaser>(); },
                            "Grbl 0.9g (Darkly Labs Emblaser) ['$' for help]"};
inline const Kind kEmblaser1_2{"Emblaser1_2", Dialect::Grbl11, [] { return std::make_unique<Emblaser1_2>(); },
                               "Grbl 1.1f (Darkly Labs Emblaser 1.2) ['$' for help]"};

inline std::string NameOf(const ::testing::TestParamInfo<Kind>& info) { return info.param.name; }
inline void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.name; }

inline std::string MakeJob(int lines, std::vector<std::string>& expected, unsigned seed = 7);

// A fake machine and a controller connected to it.
class Session {
 public:
  explicit Session(const Kind& kind)
      : fake(kind.dialect, kind.banner), controller(kind.make()), recorder(*controller) {}

  ::testing::AssertionResult Connect() {
    if (!controller->Connect(fake.PortName())) {
      return ::testing::AssertionFailure() << "cannot open " << fake.PortName();
    }
    if (!recorder.PumpUntil([&] { return recorder.Connected(); })) {
      return ::testing::AssertionFailure() << "no banner seen";
    }
    return ::testing::AssertionSuccess();
  }
  bool PumpUntil(const std::function<bool()>& condition) { return recorder.PumpUntil(condition); }
  MachineState State() const { return controller->GetMachineState(); }
  bool FakeHasLine(const std::string& line) const {
    const auto lines = fake.Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // Runs the action and returns the lines it made the machine receive, up to a marker command
  // queued after it.
  std::vector<std::string> LinesOf(const std::function<void()>& action) {
    const size_t before = fake.Lines().size();
    action();
    controller->SendCommand(kMarker);
    if (!PumpUntil([&] { return FakeHasLineAfter(before, kMarker); })) return {"timeout"};
    const auto lines = fake.Lines();
    std::vector<std::string> made(lines.begin() + static_cast<long>(before), lines.end());
    made.pop_back();
    return made;
  }
  // Returns once the controller has handled the answers to everything sent so far: the machine
  // answers in order, and the marker's error answer comes last.
  ::testing::AssertionResult Settle() {
    const auto errors = [&] {
      return std::count_if(recorder.received.begin(), recorder.received.end(),
                           [](const std::string& line) { return line.rfind("error:", 0) == 0; });
    };
    const auto before = errors();
    controller->SendCommand("G999");
    if (!PumpUntil([&] { return errors() > before; })) {
      return ::testing::AssertionFailure() << "the marker was not answered";
    }
    return ::testing::AssertionSuccess();
  }
  // Connects and starts a long job on a machine that takes its time with each line; returns once
  // the machine has taken the given number of lines.
  ::testing::AssertionResult StartSlowJob(size_t taken) {
    if (auto connected = Connect(); !connected) return connected;
    fake.SetLineTime(std::chrono::microseconds(300));
    std::vector<std::string> expected;
    controller->RunToolpath(MakeJobFile(MakeJob(3000, expected)));
    if (!PumpUntil([&] { return fake.Lines().size() >= taken; })) return ::testing::AssertionFailure() << "too slow";
    return ::testing::AssertionSuccess();
  }
  // Updates for a while (a plain build's, testing/Slowdown.h): what was on its way has been answered.
  void PumpFor(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + ForThisBuild(time);
    recorder.PumpUntil([&] { return std::chrono::steady_clock::now() > end; });
  }
  // Every line answered, and the machine at rest since.
  bool FinishedJob(size_t lines) const {
    return recorder.progress.size() == lines && recorder.progress.back().remaining == 1 &&
           !controller->IsRunningToolpath();
  }

  // The machine has taken the line since it had taken index lines.
  bool FakeHasLineAfter(size_t index, const std::string& line) const {
    const auto lines = fake.Lines();
    return std::find(lines.begin() + static_cast<long>(std::min(index, lines.size())), lines.end(),
                     line) != lines.end();
  }

  GrblFake fake;
  std::unique_ptr<Grbl> controller;
  ControllerRecorder recorder;

 private:
  static constexpr const char* kMarker = "M5 S4242";
};

// A job of short lines of random length, numbered, with the spacing, comments, blank lines and
// line endings a file may have; expected receives the lines as the machine must get them.
inline std::string MakeJob(int lines, std::vector<std::string>& expected, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> digits(0, 40);
  std::uniform_int_distribution<int> ending(0, 2);
  std::string job;
  const char* endings[] = {"\n", "\r\n", "\r"};
  for (int i = 0; i < lines; ++i) {
    const std::string line = "N" + std::to_string(i + 1) + " G1 X" + std::to_string(i % 97) + "." +
                             std::string(static_cast<size_t>(digits(random)), '5') + " Y" + std::to_string(i % 89);
    expected.push_back(line);
    job += (i % 50 == 0 ? "  " : "") + line + (i % 30 == 0 ? " ; job line" : "") +
           (i % 70 == 0 ? "\r\n\r\n" : "") + endings[ending(random)];
  }
  return job;
}

inline bool IsJobLine(const std::string& line) { return line.rfind("N", 0) == 0; }

// The line a Grbl job ends with: the machine answers it once it has run everything before it.
inline const std::string kClosingLine = "G4 P0";

// What the machine takes of a job: its lines, then the closing line.
inline std::vector<std::string> AsTaken(std::vector<std::string> lines) {
  lines.push_back(kClosingLine);
  return lines;
}

// Pumps every session as the application's timer does, until the condition holds.
inline bool PumpAll(const std::vector<Session*>& sessions, const std::function<bool()>& condition,
                    std::chrono::milliseconds timeout) {
  return sessions.front()->recorder.PumpUntil([&] {
    for (size_t i = 1; i < sessions.size(); ++i) sessions[i]->recorder.Update();
    return condition();
  }, timeout);
}

}  // namespace grbl_session
