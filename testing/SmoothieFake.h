#pragma once
// A Smoothie board on a pseudo-terminal: "ok" to every line, a status report to the real-time
// "?"; feed hold "!", resume "~" and the halt 0x18 are taken out of the stream at once, wherever
// they stand, as the board does. It saves its settings in its override file as the board does: at
// an M500 wherever it stands in a G-code line (the board takes each G and M word as a command of
// its own, and reads the number after the M as strtol does), and at the console's "save".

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
  // How often it has saved its settings in its override file.
  int SettingsSaves() const;

 protected:
  bool IsRealtime(char byte) const override;
  void OnLine(const std::string& line) override;
  void OnRealtime(char byte) override;

 private:
  // The line saves the settings.
  static bool SavesSettings(const std::string& line);

  mutable std::mutex mutex_;
  std::string statusReport_;
  std::string refusedLine_;
  bool silent_ = false;
  int saves_ = 0;
};
