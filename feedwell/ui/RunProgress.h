#pragma once
// The progress display of a run: gauge percentage and remaining-time estimate from the controller's
// reports (remaining = total, total - 1, ..., 1). The estimate measures from the first report of
// the run, so it holds whoever started the run (the window, Auto Run or a queued start), and from
// the first report after a Reset: the time and the count of lines are restarted together. Until a
// line has been timed the estimate is unknown ("--:--:--"); then it is the mean time per line,
// a fraction of a millisecond for fast lines, times the lines left, rounded up to a second. Once
// the machine has answered every line it only runs what it has planned, for a time no count of
// lines tells: the display says that it is finishing.
//
// The controller reports every answered line, thousands a second into a fast board, while the
// display changes only as often as anyone can see: a report is noted (cheaply, on every line), and
// the window takes the display of the last one noted once a tick.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

class RunProgress {
 public:
  using Clock = std::function<std::chrono::microseconds()>;
  // The clock gives a monotonic time; the default is the steady clock.
  explicit RunProgress(Clock clock = {});

  struct Display {
    enum class Kind { Pulse, Zero, Value } kind;
    int percent;                // for Value
    std::wstring remaining;     // for Value: "%H:%M:%S", kUnknown or kFinishing
  };

  Display Report(int remaining, int total);
  // Keeps the report for the next Take; a later one replaces it.
  void Note(int remaining, int total);
  // The display of the report noted last, measured now; none when nothing was noted since the
  // last Take or Reset.
  std::optional<Display> Take();
  // The run ended or the machine is ready again: the next report starts a new measurement, also
  // in the middle of a run; a report noted before is dropped.
  void Reset();

  static std::wstring FormatDuration(long long milliseconds);
  static constexpr const wchar_t* kUnknown = L"--:--:--";
  static constexpr const wchar_t* kFinishing = L"Finishing the last moves";

 private:
  struct Start {
    std::chrono::microseconds time;
    int remaining;
  };
  struct Noted {
    int remaining;
    int total;
  };
  Clock clock_;
  std::optional<Start> start_;
  std::optional<Noted> noted_;
};
