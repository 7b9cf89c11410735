/*
 * Turns counts of remaining lines into a gauge percentage and a time estimate. Note only stores
 * the latest counts; Take hands them to Report, which reads the clock and, on the first report
 * with a positive total, sets the start that later ones are measured from.
 */
#include "feedwell/ui/RunProgress.h"

#include <cmath>
#include <cwchar>
#include <utility>

RunProgress::RunProgress(Clock clock) : clock_(std::move(clock)) {
  if (!clock_)
    clock_ = [] {
      return std::chrono::duration_cast<std::chrono::microseconds>(
          std::chrono::steady_clock::now().time_since_epoch());
    };
}

RunProgress::Display RunProgress::Report(int remaining, int total) {
  if (total < 0) return {Display::Kind::Pulse, 0, {}};
  if (total == 0) return {Display::Kind::Zero, 0, {}};
  const std::chrono::microseconds now = clock_();
  if (!start_) start_ = Start{now, remaining};
  // The time and the lines since the same start: lines finished before it took no time measured.
  const std::chrono::duration<double, std::milli> elapsed = now - start_->time;
  // With 100 lines left at the start and 60 now, 40 were timed; over 2000 ms that makes 50 ms a
  // line, and 3 s for the 60 left.
  const long long timed = static_cast<long long>(start_->remaining) - remaining;
  const long long done = static_cast<long long>(total) - remaining;
  // Of 100 lines, 100 remaining gives 1 (1.99 cut) and 1 remaining gives 100.
  const int percent = static_cast<int>((static_cast<double>(done + 1) / total) * 99.0 + 1.0);
  // The last line is answered: what the machine still runs takes a time that no line count tells.
  if (remaining <= 1) return {Display::Kind::Value, percent, kFinishing};
  // Without a line timed, the mean below would divide by zero, or turn negative if the count had
  // risen since the start.
  if (timed <= 0 || elapsed.count() <= 0) return {Display::Kind::Value, percent, kUnknown};
  const double msPerLine = elapsed.count() / static_cast<double>(timed);
  const double remainingSeconds = std::ceil(static_cast<double>(remaining) * msPerLine / 1000.0);
  return {Display::Kind::Value, percent, FormatDuration(static_cast<long long>(remainingSeconds) * 1000)};
}

void RunProgress::Note(int remaining, int total) { noted_ = Noted{remaining, total}; }

std::optional<RunProgress::Display> RunProgress::Take() {
  if (!noted_) return std::nullopt;
  const Noted noted = *std::exchange(noted_, std::nullopt);
  return Report(noted.remaining, noted.total);
}

void RunProgress::Reset() {
  start_.reset();
  noted_.reset();
}

// Part seconds are cut, a negative time shows as zero, and the hours run on past 23.
std::wstring RunProgress::FormatDuration(long long milliseconds) {
  const long long seconds = milliseconds > 0 ? milliseconds / 1000 : 0;
  wchar_t text[32];
  std::swprintf(text, 32, L"%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return text;
}
