#include "feedwell/controllers/MotionLines.h"

#include <utility>

#include "support/text/NumberText.h"
#include "support/text/StringHelpers.h"

namespace {

constexpr double kMillimetresPerInch = 25.4;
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

std::vector<std::string> MotionLines::Restore(const GcodeModes& modes) const {
  const bool feedMode = modes.Motion == "G1" && modes.FeedPerMinute > 0;
  const bool restorable = modes.Motion == "G0" || feedMode || (modes.Motion == "G80" && firmware_ != Firmware::Smoothie);
  const std::string motion = restorable ? modes.Motion : "G0";
  const double feed = modes.Inches ? modes.FeedPerMinute / kMillimetresPerInch : modes.FeedPerMinute;
  std::string line = std::string(modes.Inches ? "G20" : "G21") + (modes.Incremental ? " G91" : " G90");
  if (firmware_ == Firmware::Smoothie) {
    // Smoothie keeps a rate for G0 and one for the feeds: F sets the one of the motion word before it.
    return {line + " G1 F" + Number(feed) + (motion == "G1" ? "" : " " + motion)};
  }
  std::vector<std::string> lines = {line + " G94 " + motion + " F" + Number(feed)};
  // In inverse time a rate is given with each move: none is kept.
  if (modes.InverseTime) lines.push_back("G93");
  return lines;
}
