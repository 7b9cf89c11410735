#pragma once
// The modal state of a machine's G-code parser as the fakes keep it: what the numbers of a line
// mean (inches or millimetres, absolute or incremental), the motion mode, the feed rate and the
// coordinate system. A fake takes a line's modal words into a copy and keeps the copy only when it
// accepts the line, as the firmware changes its state only with a line that it runs.

#include <map>
#include <optional>
#include <string>
#include <vector>

struct GcodeParserState {
  bool Inches = false;
  bool Incremental = false;
  bool InverseTime = false;
  // The motion mode's number: 0 to 3, 38.2 or 38.3 (the probes) or 80 (none).
  double Motion = 0;
  // Millimetres a minute, whatever the units: as Grbl keeps it; in inverse time the number as
  // given. 0: none.
  double FeedMillimetres = 0;
  // 1 to 6: G54 to G59.
  int CoordinateSystem = 1;

  // The millimetres of a length word of a line read in these modes.
  double Millimetres(double value) const { return Inches ? value * 25.4 : value; }
  // A modal G word taken (G0-G3, G38.2, G38.3, G80, G20, G21, G90, G91, G93, G94, G54-G59); false for any
  // other word, which changes no mode.
  bool Take(double code);
  // The block's F word (none: nothing) taken into these modes, the block's own modal words taken
  // already; before: the modes before the block. As Grbl keeps its feed rate: in inverse time
  // (G93) each block gives its own, none without F; entering units a minute (G94) from it, the
  // block's F or none; else F in the block's units, or the rate kept.
  void TakeFeed(const GcodeParserState& before, std::optional<double> feed);
  // Why Grbl refuses the block for its motion mode, as its error number; 0 when it does not. These
  // are the block's modes (its modal words and feed rate taken); gCodes its G words, words its other
  // words by letter. feedKnown: a feed rate of 0 counts as one (a fake's first moves need none).
  // - Axis words while G80 is modal: error 31 ("axis words exist"), Grbl 1.1 even for a G10 or G92
  //   line; Grbl 0.9 takes them for those.
  // - A motion (a motion word, or axis words but for G10 and G92) in inverse time without F: error
  //   22; Grbl 0.9 asks it of a G0 too, which Grbl 1.1 does not.
  // - G1, G2, G3 and the probes without a feed rate: error 22; the arcs and the probes without axis
  //   words: error 26; an arc without R and without I or J: error 35.
  int GrblRefusal(const std::vector<double>& gCodes, const std::map<char, double>& words, bool grbl11,
                  bool feedKnown) const;
  // Grbl's program end (M2, M30): the motion mode G1, absolute distances, units a minute and G54;
  // the units and the feed rate stay.
  void EndProgram();
  // "G1", "G38.2", "G80".
  std::string MotionWord() const;
  // The words of Grbl's "$G" report before its M words: "G1 G54 G17 G20 G90 G94".
  std::string GrblWords() const;
};
