#include "testing/GcodeParserState.h"

#include <cmath>

bool GcodeParserState::Take(double code) {
  if ((code >= 0 && code <= 3 && code == std::floor(code)) || code == 38.2 || code == 80) {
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

void GcodeParserState::EndProgram() {
  Motion = 1;
  Incremental = false;
  InverseTime = false;
  CoordinateSystem = 1;
}

std::string GcodeParserState::MotionWord() const {
  if (Motion == 38.2) return "G38.2";
  return "G" + std::to_string(static_cast<int>(Motion));
}

std::string GcodeParserState::GrblWords() const {
  return MotionWord() + " G" + std::to_string(53 + CoordinateSystem) + " G17 " + (Inches ? "G20" : "G21") +
         (Incremental ? " G91" : " G90") + (InverseTime ? " G93" : " G94");
}
