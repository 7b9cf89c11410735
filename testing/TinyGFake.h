#pragma once
// A TinyG board in JSON mode on a pseudo-terminal: a 254-byte receive buffer from which lines
// are taken a little at a time, an "r" reply with a footer to every line, LF-only line ends, and
// the real-time bytes "!", "~", "%" and the reset 0x18 taken silently, wherever they stand.
// Status reports ("sr") and axis groups ("x", "y", "z") are answered with the board's values;
// everything else is echoed in its reply. Its G-code parser ({"gc": block}) keeps the modal state
// as the board's does: the units (a block's lengths and F in inches after G20), the distance,
// motion and feed rate modes and the feed rate; it moves its axes (G0, G1, G53 for its block alone),
// sets their position (G28.3) and selects G54 to G59, whose origins a {"g54": {"x": ...}} object
// sets in the units of the moment, and keeps a G92 offset (G92 sets it, G92.1 clears it), which
// {"g92": ""} tells in the units of the moment. The values "unit", "dist", "momo", "feed" (in the
// units of the moment), "frmo" and "coor" (the coordinate system selected, 1 to 6 for G54 to G59;
// status reports carry it too) are answered as the board numbers them.

#include <array>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "testing/GcodeParserState.h"
#include "testing/PseudoTerminalMachine.h"

class TinyGFake : public PseudoTerminalMachine {
 public:
  static constexpr std::size_t kReceiveBuffer = 254;

  TinyGFake();
  ~TinyGFake() override;

  // The members of the status report that {"sr":""} is answered with, as JSON text, before its
  // "coor".
  void SetStatusReport(const std::string& members);
  // From now on "coor" tells this in place of the coordinate system selected: 0, as the board
  // numbers machine coordinates (G53); or none, and the board answers it as a name it does not
  // know, and leaves it out of its status reports.
  void TellCoordinateSystem(std::optional<int> coor);
  // The travel maximum that an axis group reports.
  void SetTravelMax(char axis, int millimetres);
  // Where its axes stand, in millimetres: X, Y, Z.
  std::array<double, 3> MachinePosition() const;
  // Where they stand in the active coordinate system, counting the G92 offset, in millimetres.
  std::array<double, 3> WorkPosition() const;
  // The modal values, as the board answers them: "unit 1 dist 0 momo 0 feed 0.000 frmo 0".
  std::string ModalState() const;

 protected:
  bool IsRealtime(char byte) const override;
  void OnLine(const std::string& line) override;
  void OnRealtime(char byte) override;

 private:
  void Reply(const std::string& result);
  // Takes a line that sets or asks for what the parser keeps; the answer's result, or none.
  std::optional<std::string> Parse(const std::string& line);
  void Execute(const std::string& block);
  // The value of a modal name, as the board answers it.
  std::string ModalValue(const std::string& name) const;
  // What "coor" tells; none when it tells nothing.
  std::optional<int> CoordinateSystemTold() const;

  mutable std::mutex mutex_;
  GcodeParserState parser_;
  std::array<double, 3> machine_{};
  // G54 to G59.
  std::array<std::array<double, 3>, 6> origins_{};
  std::array<double, 3> g92_{};
  std::string statusReport_;
  // What "coor" tells in place of the parser's (TellCoordinateSystem); unset: the parser's.
  std::optional<std::optional<int>> toldCoordinateSystem_;
  std::map<char, int> travelMax_;
};
