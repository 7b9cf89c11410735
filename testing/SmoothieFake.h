#pragma once
// A Smoothie board on a pseudo-terminal: "ok" to every line, a status report to the real-time
// "?"; feed hold "!", resume "~" and the halt 0x18 are taken out of the stream at once, wherever
// they stand, as the board does.

#include <mutex>
#include <string>

#include "testing/PseudoTerminalMachine.h"

class SmoothieFake : public PseudoTerminalMachine {
 public:
  SmoothieFake();
  ~SmoothieFake() override;

  // What the board says when a host connects.
  void SendBanner();
  // The report that answers "?".
  void SetStatusReport(const std::string& report);
  // This line is answered with an error instead of "ok".
  void RefuseLine(const std::string& line);
  // A board gone silent: it still takes lines and queries, but answers none of them.
  void SetSilent(bool silent);

 protected:
  bool IsRealtime(char byte) const override;
  void OnLine(const std::string& line) override;
  void OnRealtime(char byte) override;

 private:
  std::mutex mutex_;
  std::string statusReport_;
  std::string refusedLine_;
  bool silent_ = false;
};
