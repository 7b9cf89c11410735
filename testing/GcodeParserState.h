#pragma once
// The modal state of a machine's G-code parser as the fakes keep it: what the numbers of a line
// mean (inches or millimetres, absolute or incremental), the motion mode, the feed rate and the
// coordinate system. A fake takes a line's modal words into a copy and keeps the copy only when it
// accepts the line, as the firmware changes its state only with a line that it runs.

#include <string>

struct GcodeParserState {
  bool Inches = false;
  bool Incremental = false;
  bool InverseTime = false;
  // The motion mode's number: 0 to 3, 38.2 (a probe) or 80 (none).
  double Motion = 0;
  // Millimetres a minute, whatever the units: as Grbl keeps it.
  double FeedMillimetres = 0;
  // 1 to 6: G54 to G59.
  int CoordinateSystem = 1;

  // The millimetres of a length word of a line read in these modes.
  double Millimetres(double value) const { return Inches ? value * 25.4 : value; }
  // A modal G word taken (G0-G3, G38.2, G80, G20, G21, G90, G91, G93, G94, G54-G59); false for any
  // other word, which changes no mode.
  bool Take(double code);
  // Grbl's program end (M2, M30): the motion mode G1, absolute distances, units a minute and G54;
  // the units and the feed rate stay.
  void EndProgram();
  // "G1", "G38.2".
  std::string MotionWord() const;
  // The words of Grbl's "$G" report before its M words: "G1 G54 G17 G20 G90 G94".
  std::string GrblWords() const;
};
