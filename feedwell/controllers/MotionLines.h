#pragma once
// The G-code lines of Feedwell's own moves, probe, origins and positions, for every serial
// firmware. Their numbers are millimetres and their rates millimetres a minute: the units of the
// positions that the machine reports and Feedwell shows, and of the machine file's steps and
// rates. A job or the console may have left the machine in inches, in incremental distances or in
// inverse time, so each line states the modes its numbers need (G21; G90 or G91; G94 where the
// firmware knows it) rather than take the machine's. Moves are in the work coordinate system that
// is active, whose positions Feedwell shows. What they change is put back afterwards (KeepModes),
// from the modes the firmware reported before them, except for Grbl 1.1's jog, which changes
// nothing.

#include <optional>
#include <string>
#include <vector>

#include "feedwell/controllers/GcodeModes.h"
#include "foundation/geometry/geVector3.h"

class MotionLines {
 public:
  enum class Firmware { Grbl, Smoothie, TinyG };
  enum class Distance { Absolute, Incremental };
  // Millimetres; an axis without a value, or with an unset one (geUnsetValue), is not in the line.
  struct Axes {
    std::optional<double> X, Y, Z;
  };

  explicit MotionLines(Firmware firmware) : firmware_(firmware) {}

  // A straight move at the feed rate, given as its F word in millimetres a minute ("F1500"); a
  // rapid (G0) without one.
  std::string Move(Distance distance, const Axes& axes, const std::string& feed) const;
  // Grbl 1.1's jog ("$J="), which keeps none of its modes: the move needs no Restore.
  std::string GrblJog(Distance distance, const Axes& axes, const std::string& feed) const;
  // A probe of the given depth downwards in Z, at 100 mm a minute.
  std::string ProbeDown(double depth) const;
  // The origin of the active coordinate system (G10 L2 P0) at which the given machine coordinates
  // read 0, with the offsets that the firmware puts on top of it (G92 and the tool length offset).
  std::string Origin(const Axes& machine, const geVector3& offsets) const;
  // The position the machine stands at in the active coordinate system (G92).
  std::string Position(const Axes& axes) const;
  // Only the units: what TinyG's settings of lengths and rates are read in.
  std::string Millimetres() const { return "G21"; }
  // What goes around Feedwell's own lines so that they run whatever is modal and leave the modes as
  // the firmware reported them.
  struct Around {
    // Before them: Grbl 1.1 refuses a line with axis words of any kind (a G10 or G92 line too) while
    // G80 is modal, so a rapid mode stands in for it meanwhile.
    std::vector<std::string> Before;
    // After them: the lines that bring the modes back.
    std::vector<std::string> After;
    // The motion mode that could not be brought back ("G2"), empty when none: one that is set only
    // with a move (an arc, a probe) is left as G80, in which a bare axis line is refused as it was,
    // never as G0, in which it would run as a rapid.
    std::string Lost;
  };
  Around KeepModes(const GcodeModes& modes) const;

 private:
  // The units, the distance mode and, where the firmware knows it, units a minute.
  std::string Modes(Distance distance) const;

  const Firmware firmware_;
};
