#include "testing/SmoothieFake.h"

#include <cctype>
#include <charconv>
#include <optional>
#include <utility>
#include <vector>

SmoothieFake::SmoothieFake()
    : PseudoTerminalMachine(0, std::chrono::milliseconds(0)),
      statusReport_("<Idle,MPos:0.0000,0.0000,0.0000,WPos:0.0000,0.0000,0.0000>") {
  Start();
}

SmoothieFake::~SmoothieFake() { Stop(); }

void SmoothieFake::SendBanner() { Send("Smoothie\r\nok\r\n"); }

void SmoothieFake::SetStatusReport(const std::string& report) {
  std::lock_guard<std::mutex> lock(mutex_);
  statusReport_ = report;
}

bool SmoothieFake::IsRealtime(char byte) const {
  return byte == '?' || byte == '!' || byte == '~' || byte == '\x18';
}

void SmoothieFake::OnLine(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (silent_) return;
  if (!refusedLine_.empty() && line == refusedLine_) {
    Send("error:Unsupported command\r\n");
    return;
  }
  if (line == "$G") Send(ModalReport());
  Execute(line);
  Send("ok\r\n");
}

void SmoothieFake::Execute(const std::string& line) {
  if (line.empty() || line[0] == '$') return;
  // One command for each G or M word, with the words after it.
  std::vector<std::vector<std::pair<char, double>>> commands;
  for (size_t i = 0; i < line.size();) {
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(line[i])));
    if (!std::isalpha(static_cast<unsigned char>(letter))) {
      ++i;
      continue;
    }
    double value = 0;
    const auto parsed = std::from_chars(line.data() + i + 1, line.data() + line.size(), value);
    i = parsed.ec == std::errc() ? static_cast<size_t>(parsed.ptr - line.data()) : i + 1;
    if (letter == 'G' || letter == 'M' || commands.empty()) commands.emplace_back();
    commands.back().emplace_back(letter, value);
  }
  for (const auto& words : commands) {
    if (words.front().first == 'M') continue;
    const auto word = [&](char letter) -> std::optional<double> {
      for (const auto& [l, v] : words) {
        if (l == letter) return v;
      }
      return std::nullopt;
    };
    const std::optional<double> g = words.front().first == 'G' ? std::optional<double>(words.front().second) : std::nullopt;
    if (g) parser_.Take(*g);
    if (const auto feed = word('F'); feed && parser_.Motion != 0) parser_.FeedMillimetres = parser_.Millimetres(*feed);
    std::array<double, 3>& active = origins_[static_cast<size_t>(parser_.CoordinateSystem - 1)];
    const char kLetters[] = {'X', 'Y', 'Z'};
    for (size_t axis = 0; axis < 3; ++axis) {
      const auto value = word(kLetters[axis]);
      if (!value) continue;
      const double millimetres = parser_.Millimetres(*value);
      if (g == 10.0) {
        const double p = word('P').value_or(0);
        origins_[p >= 1 && p <= 6 ? static_cast<size_t>(p) - 1 : static_cast<size_t>(parser_.CoordinateSystem - 1)][axis] =
            millimetres;
      } else if (g == 92.0) {
        g92_[axis] = machine_[axis] - active[axis] - millimetres;
      } else if (parser_.Motion <= 1 || parser_.Motion == 38.2) {
        machine_[axis] = parser_.Incremental ? machine_[axis] + millimetres : millimetres + active[axis] + g92_[axis];
      }
    }
  }
}

std::string SmoothieFake::ModalReport() const {
  char feed[64];
  const double perMinute = parser_.Inches ? parser_.FeedMillimetres / 25.4 : parser_.FeedMillimetres;
  const auto written = std::to_chars(feed, feed + sizeof feed, perMinute, std::chars_format::fixed, 4);
  return "[" + parser_.GrblWords() + " M0 M5 M9 T0 F" + std::string(feed, written.ptr) + " S0.0000]\r\n";
}

std::array<double, 3> SmoothieFake::MachinePosition() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return machine_;
}

std::string SmoothieFake::ModalState() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ModalReport();
}

void SmoothieFake::RefuseLine(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  refusedLine_ = line;
}

void SmoothieFake::SetSilent(bool silent) {
  std::lock_guard<std::mutex> lock(mutex_);
  silent_ = silent;
}

void SmoothieFake::OnRealtime(char byte) {
  if (byte != '?') return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (silent_) return;
  Send(statusReport_ + "\r\n");
}
