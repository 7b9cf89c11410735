#include "feedwell/controllers/MotionLines.h"

#include <utility>

#include "support/text/NumberText.h"
#include "support/text/StringHelpers.h"

namespace {

// Millimetres a minute.
constexpr const char* kProbeFeed = "F100";

std::string Number(double value) { return FormatDecimal(value, 3); }

std::string AxisWords(const MotionLines::Axes& axes) {
  std::string words;
  const std::pair<char, const std::optional<double>*> kAxes[] = {{'X', &axes.X}, {'Y', &axes.Y}, {'Z', &axes.Z}};
  for (const auto& [letter, value] : kAxes) {
    if (*value && geIsSet(**value)) words += std::string(" ") + letter + Number(**value);
  }
  return words;
}

}  // namespace

std::string MotionLines::Modes(Distance distance) const {
  std::string words = distance == Distance::Incremental ? "G21 G91" : "G21 G90";
  // Smoothie knows units a minute only.
  if (firmware_ != Firmware::Smoothie) words += " G94";
  return words;
}

std::string MotionLines::Move(Distance distance, const Axes& axes, const std::string& feed) const {
  if (feed.empty()) return Modes(distance) + " G0" + AxisWords(axes);
  return Modes(distance) + " G1" + AxisWords(axes) + " " + feed;
}

std::string MotionLines::GrblJog(Distance distance, const Axes& axes, const std::string& feed) const {
  // The jog takes no feed rate mode: it moves in units a minute.
  return std::string("$J=G21 ") + (distance == Distance::Incremental ? "G91" : "G90") + AxisWords(axes) + " " + feed;
}

std::string MotionLines::ProbeDown(double depth) const {
  return Modes(Distance::Incremental) + " G38.2 Z" + Number(-depth) + " " + kProbeFeed;
}

std::string MotionLines::Origin(const Axes& machine, const geVector3& offsets) const {
  Axes origin;
  std::optional<double> Axes::*const kAxes[] = {&Axes::X, &Axes::Y, &Axes::Z};
  for (int i = 0; i < 3; ++i) {
    if (const std::optional<double>& value = machine.*kAxes[i]) origin.*kAxes[i] = *value - offsets[i];
  }
  return "G21 G10 L2 P0" + AxisWords(origin);
}

std::string MotionLines::Position(const Axes& axes) const { return "G21 G92" + AxisWords(axes); }

MotionLines::Around MotionLines::KeepModes(const GcodeModes& modes) const {
  // How the motion mode comes back, row by row: the first row that fits.
  enum class Comes { Itself, WithoutFeed, AsG80 };
  const bool feed = modes.FeedPerMinute > 0;
  const struct {
    const char* Motion;
    bool Fits;
    Comes How;
  } kRows[] = {
      {"G0", true, Comes::Itself},
      {"G80", true, Comes::Itself},
      {"G1", feed, Comes::Itself},
      // Grbl takes "G1" without axis words only with a feed rate; a block without F then leaves
      // none, in G93 as on entering G94 from it.
      {"G1", firmware_ == Firmware::Grbl, Comes::WithoutFeed},
  };
  Comes how = Comes::AsG80;
  for (const auto& row : kRows) {
    if (modes.Motion == row.Motion && row.Fits) {
      how = row.How;
      break;
    }
  }
  Around around;
  if (how == Comes::AsG80) around.Lost = modes.Motion;
  const std::string motion = how == Comes::AsG80 ? "G80" : modes.Motion;
  // An inverse time rate is no length a minute.
  const double perMinute = modes.Inches && !modes.InverseTime ? modes.FeedPerMinute / kMillimetresPerInch : modes.FeedPerMinute;
  const std::string line = std::string(modes.Inches ? "G20" : "G21") + (modes.Incremental ? " G91" : " G90");
  const char* feedMode = modes.InverseTime ? "G93" : "G94";
  if (firmware_ == Firmware::Grbl && modes.Motion == "G80") around.Before = {"G94 G0"};
  if (firmware_ == Firmware::Smoothie) {
    // Smoothie keeps a rate for G0 and one for the feeds: F sets the one of the motion word before it.
    around.After = {line + " G1 F" + Number(perMinute) + (motion == "G1" ? "" : " " + motion)};
  } else if (how == Comes::WithoutFeed) {
    around.After = {line + " G93 G1 F1", feedMode};
  } else {
    around.After = {line + " " + feedMode + " " + motion + " F" + Number(perMinute)};
  }
  return around;
}
