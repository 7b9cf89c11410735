#include "testing/SmoothieFake.h"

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
  Send(!refusedLine_.empty() && line == refusedLine_ ? "error:Unsupported command\r\n" : "ok\r\n");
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
