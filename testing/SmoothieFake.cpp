#include "testing/SmoothieFake.h"

#include <cctype>
#include <cstdlib>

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
  if (SavesSettings(line)) ++saves_;
  if (silent_) return;
  Send(!refusedLine_.empty() && line == refusedLine_ ? "error:Unsupported command\r\n" : "ok\r\n");
}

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
