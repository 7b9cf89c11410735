/*
 * Answers a host as a Smoothie board would. Each line is first checked for a settings save, then
 * left unanswered, refused, or run and acknowledged; a status query is answered apart from the
 * lines. Execute updates the modal state, the machine position, the origins and the G92 offset,
 * lengths in millimetres, and the reports and position getters work from these. One mutex guards
 * this state: Execute, ModalReport and OffsetReport rely on their caller to hold it, and must not
 * lock it themselves.
 */
#include "testing/SmoothieFake.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

SmoothieFake::SmoothieFake()
    : PseudoTerminalMachine(0, std::chrono::milliseconds(0)),
      statusReport_("<Idle,MPos:0.0000,0.0000,0.0000,WPos:0.0000,0.0000,0.0000>") {
  Start();
}

// Stops here, while this class's members and overrides still exist; in the base's destructor they
// would be gone.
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
  // Counted before the checks below, so a silent board and a refused line count their saves too.
  if (SavesSettings(line)) ++saves_;
  if (silent_) return;
  if (!refusedLine_.empty() && line == refusedLine_) {
    Send("error:Unsupported command\r\n");
    return;
  }
  // The report goes out before the "ok" that ends the answer; Execute passes over lines that start
  // with "$".
  if (line == "$G") Send(ModalReport());
  if (line == "$#") Send(OffsetReport());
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
    // A letter with no number directly after it gets 0, and the scan goes on at the next
    // character.
    i = parsed.ec == std::errc() ? static_cast<size_t>(parsed.ptr - line.data()) : i + 1;
    // "G91 G1 X2" becomes two commands, G91 and G1 X2. Words ahead of the first G or M form a
    // command of their own.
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
    // Without a G word, as in "X5", the command moves in the motion mode already set.
    const std::optional<double> g = words.front().first == 'G' ? std::optional<double>(words.front().second) : std::nullopt;
    if (g) parser_.Take(*g);
    // Comes after Take, so that a G word in this command already decides how its F is read.
    if (const auto feed = word('F'); feed && parser_.Motion != 0) parser_.FeedMillimetres = parser_.Millimetres(*feed);
    std::array<double, 3>& active = origins_[static_cast<size_t>(parser_.CoordinateSystem - 1)];
    const char kLetters[] = {'X', 'Y', 'Z'};
    for (size_t axis = 0; axis < 3; ++axis) {
      const auto value = word(kLetters[axis]);
      if (!value) continue;
      const double millimetres = parser_.Millimetres(*value);
      if (g == 10.0) {
        const double p = word('P').value_or(0);
        // P1 to P6 choose origins 0 to 5, so "G10 L2 P2 X5" sets the X of G55; no P, or one
        // outside that range, means the active system.
        origins_[p >= 1 && p <= 6 ? static_cast<size_t>(p) - 1 : static_cast<size_t>(parser_.CoordinateSystem - 1)][axis] =
            millimetres;
      } else if (g == 92.0) {
        // Chosen so that the present place reads as the given value: at machine 30 with origin 10,
        // "G92 X5" stores 15, and the work position is 30 - 10 - 15 = 5.
        g92_[axis] = machine_[axis] - active[axis] - millimetres;
      } else if (parser_.Motion <= 1 || parser_.Motion == 38.2) {
        // An absolute target is a work position, so origin and offset are added back: with origin
        // 10 and offset 15, X5 goes to machine 30.
        machine_[axis] = parser_.Incremental ? machine_[axis] + millimetres : millimetres + active[axis] + g92_[axis];
      }
    }
  }
}

std::string SmoothieFake::ModalReport() const {
  char feed[64];
  // The feed is kept in millimetres: 254 is reported as 10.0000 in inch mode.
  const double perMinute = parser_.Inches ? parser_.FeedMillimetres / 25.4 : parser_.FeedMillimetres;
  const auto written = std::to_chars(feed, feed + sizeof feed, perMinute, std::chars_format::fixed, 4);
  return "[" + parser_.GrblWords() + " M0 M5 M9 T0 F" + std::string(feed, written.ptr) + " S0.0000]\r\n";
}

std::string SmoothieFake::OffsetReport() const {
  const auto triple = [this](const std::string& name, const std::array<double, 3>& millimetres) {
    std::string line = "[" + name + ":";
    for (size_t axis = 0; axis < 3; ++axis) {
      char number[64];
      const double value = parser_.Inches ? millimetres[axis] / 25.4 : millimetres[axis];
      const auto written = std::to_chars(number, number + sizeof number, value, std::chars_format::fixed, 4);
      line += std::string(number, written.ptr) + (axis < 2 ? "," : "]\r\n");
    }
    return line;
  };
  std::string report;
  for (size_t system = 0; system < origins_.size(); ++system) {
    report += triple("G" + std::to_string(54 + system), origins_[system]);
  }
  return report + triple("G92", g92_);
}

std::array<double, 3> SmoothieFake::WorkPosition() const {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::array<double, 3>& active = origins_[static_cast<size_t>(parser_.CoordinateSystem - 1)];
  std::array<double, 3> work{};
  for (size_t axis = 0; axis < 3; ++axis) work[axis] = machine_[axis] - active[axis] - g92_[axis];
  return work;
}

std::array<double, 3> SmoothieFake::MachinePosition() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return machine_;
}

std::string SmoothieFake::ModalState() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ModalReport();
}

// "G1 X1 M500" is cut into "G1 X1 " and "M500", and the second one saves. The search from start +
// 2 steps over the command's own letter, so each round moves on.
bool SmoothieFake::SavesSettings(const std::string& line) {
  if (line.empty()) return false;
  // A console command: its first word.
  if (std::islower(static_cast<unsigned char>(line[0]))) return line.compare(0, 4, "save") == 0;
  // G-code: a command at each G and M after the first two bytes.
  for (std::size_t start = 0; start < line.size();) {
    const std::size_t next = line.find_first_of("GM", start + 2);
    const std::string command = line.substr(start, next == std::string::npos ? std::string::npos : next - start);
    if (command[0] == 'M' && std::strtol(command.c_str() + 1, nullptr, 10) == 500) return true;
    start = next == std::string::npos ? line.size() : next;
  }
  return false;
}

int SmoothieFake::SettingsSaves() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return saves_;
}

void SmoothieFake::RefuseLine(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only an exact match is refused, each time it comes, until another line is set; an empty text
  // refuses nothing.
  refusedLine_ = line;
}

void SmoothieFake::SetSilent(bool silent) {
  std::lock_guard<std::mutex> lock(mutex_);
  silent_ = silent;
}

void SmoothieFake::OnRealtime(char byte) {
  // The other real-time bytes have no effect here beyond being kept out of the lines.
  if (byte != '?') return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (silent_) return;
  Send(statusReport_ + "\r\n");
}
