/*
 * Works out the modes that a block of G-code leaves behind and whether Grbl would refuse it. A
 * caller runs Take on each G word, then TakeFeed, then GrblRefusal, since the later steps read
 * modes that the earlier ones set.
 */
#include "testing/GcodeParserState.h"

#include <algorithm>
#include <cmath>

bool GcodeParserState::Take(double code) {
  if ((code >= 0 && code <= 3 && code == std::floor(code)) || code == 38.2 || code == 38.3 || code == 80) {
    Motion = code;
  } else if (code == 20 || code == 21) {
    Inches = code == 20;
  } else if (code == 90 || code == 91) {
    Incremental = code == 91;
  } else if (code == 93 || code == 94) {
    InverseTime = code == 93;
  } else if (code >= 54 && code <= 59 && code == std::floor(code)) {
    CoordinateSystem = static_cast<int>(code) - 53;
  } else {
    return false;
  }
  return true;
}

void GcodeParserState::TakeFeed(const GcodeParserState& before, std::optional<double> feed) {
  if (InverseTime) {
    // Without F the rate becomes 0, so an earlier block's number does not carry over.
    FeedMillimetres = feed.value_or(0);
  } else if (before.InverseTime) {
    // Grbl converts no F of the block that leaves inverse time.
    FeedMillimetres = feed.value_or(0);
  } else if (feed) {
    // With G20 in force, F10 is stored as 254.
    FeedMillimetres = Millimetres(*feed);
  }
}

int GcodeParserState::GrblRefusal(const std::vector<double>& gCodes, const std::map<char, double>& words, bool grbl11,
                                  bool feedKnown) const {
  const auto has = [&](double code) { return std::find(gCodes.begin(), gCodes.end(), code) != gCodes.end(); };
  const bool axisWords = words.count('X') > 0 || words.count('Y') > 0 || words.count('Z') > 0;
  const bool nonModal = has(10) || has(92);
  const bool motionWord = has(0) || has(1) || has(2) || has(3) || has(38.2) || has(38.3);
  // Motion already counts this block's words, so a plain X after a modal G80 ends here, while G1 X
  // does not.
  if (Motion == 80) return axisWords && (grbl11 || !nonModal) ? 31 : 0;
  const bool motion = motionWord || (axisWords && !nonModal);
  if (!motion) return 0;
  // This asks for the F word itself, so feedKnown does not excuse its absence; G1 F0 passes and
  // meets the rate check below.
  if (InverseTime && words.count('F') == 0 && (!grbl11 || Motion != 0)) return 22;
  if (Motion == 0) return 0;
  // Checked before the axis words, so a bare G2 with no known rate gives 22, not 26.
  if (FeedMillimetres <= 0 && !feedKnown) return 22;
  const bool arc = Motion == 2 || Motion == 3;
  if ((arc || Motion == 38.2 || Motion == 38.3) && !axisWords) return 26;
  if (arc && words.count('R') == 0 && words.count('I') == 0 && words.count('J') == 0) return 35;
  return 0;
}

void GcodeParserState::EndProgram() {
  Motion = 1;
  Incremental = false;
  InverseTime = false;
  CoordinateSystem = 1;
}

std::string GcodeParserState::MotionWord() const {
  // The probes come first because the cast to int below would cut 38.2 to 38.
  if (Motion == 38.2) return "G38.2";
  if (Motion == 38.3) return "G38.3";
  return "G" + std::to_string(static_cast<int>(Motion));
}

std::string GcodeParserState::GrblWords() const {
  // G17 is constant, as Take keeps no plane.
  return MotionWord() + " G" + std::to_string(53 + CoordinateSystem) + " G17 " + (Inches ? "G20" : "G21") +
         (Incremental ? " G91" : " G90") + (InverseTime ? " G93" : " G94");
}
