#pragma once
// A Smoothie board on a pseudo-terminal: "ok" to every line, a status report to the real-time
// "?"; feed hold "!", resume "~" and the halt 0x18 are taken out of the stream at once, wherever
// they stand, as the board does. Its G-code parser keeps the modal state as the board's does: it
// reads a line as one command for each G or M word and the words after it, keeps the units (a
// command's lengths and F in inches after G20), the distance and motion modes and the feed rate
// (an F after G0 sets the rapid rate instead), moves its axes (G0, G1, a G38.2 probe that touches
// nothing), and sets origins (G10 L2, P0 the active system) and G92 offsets; "$G" tells the modes,
// the feed rate in the units of the moment, and "$#" the origins and the G92 offset, in the units
// of the moment as well. It saves its settings in its override file as the
// board does: at an M500 wherever it stands in a G-code line (the board takes each G and M word as a
// command of its own, and reads the number after the M as strtol does), and at the console's
// "save".

#include <array>
#include <mutex>
#include <string>

#include "testing/GcodeParserState.h"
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
  // Where its axes stand, in millimetres: X, Y, Z.
  std::array<double, 3> MachinePosition() const;
  // Where they stand in the active coordinate system, counting the G92 offset, in millimetres.
  std::array<double, 3> WorkPosition() const;
  // What "$G" answers.
  std::string ModalState() const;
  // How often it has saved its settings in its override file.
  int SettingsSaves() const;

 protected:
  bool IsRealtime(char byte) const override;
  void OnLine(const std::string& line) override;
  void OnRealtime(char byte) override;

 private:
  // The line saves the settings.
  static bool SavesSettings(const std::string& line);

  // Runs a G-code line as the board reads it.
  void Execute(const std::string& line);
  std::string ModalReport() const;
  std::string OffsetReport() const;

  mutable std::mutex mutex_;
  GcodeParserState parser_;
  std::array<double, 3> machine_{};
  // G54 to G59, and G92.
  std::array<std::array<double, 3>, 6> origins_{};
  std::array<double, 3> g92_{};
  std::string statusReport_;
  std::string refusedLine_;
  bool silent_ = false;
  int saves_ = 0;
};
