#pragma once
// The modal state of a machine's G-code parser that Feedwell's own lines change, and put back
// after them: the units, the distance mode, the feed rate mode, the motion mode and the feed rate.
// A machine tells it field by field (Grbl's and Smoothie's "$G", TinyG's values): the report
// gathers what it told since it was asked, and is whole once every field but the feed rate mode
// (units a minute unless told) has come.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

// By definition.
inline constexpr double kMillimetresPerInch = 25.4;

struct GcodeModes {
  bool Inches = false;
  bool Incremental = false;
  bool InverseTime = false;
  // The motion word: "G0", "G1", "G2", "G3", "G38.2" and the other probes, or "G80".
  std::string Motion = "G0";
  // Millimetres a minute, whatever the units; in inverse time (G93), the number as told, which is
  // no length.
  double FeedPerMinute = 0;
};

class GcodeModesReport {
 public:
  // How the machine tells its feed rate: in millimetres a minute (Grbl), in inches a minute (Grbl
  // set to report inches), or in the units it is in (Smoothie, TinyG).
  enum class FeedUnits { Millimetres, Inches, Current };

  explicit GcodeModesReport(FeedUnits feedUnits) : feedUnits_(feedUnits) {}

  // Nothing told yet.
  void Clear();
  // The words of a "$G" report ("G1 G54 G17 G20 G90 G94 M5 M9 T0 F508. S0."): a word it does not
  // know is passed over, and so is an F that is no number.
  void TakeWords(std::string_view words);
  void TakeInches(bool inches) { inches_ = inches; }
  void TakeIncremental(bool incremental) { incremental_ = incremental; }
  void TakeInverseTime(bool inverseTime) { inverseTime_ = inverseTime; }
  void TakeMotion(std::string motion) { motion_ = std::move(motion); }
  void TakeFeed(double feed) { feed_ = feed; }
  // The modes, once whole.
  std::optional<GcodeModes> Modes() const;

 private:
  const FeedUnits feedUnits_;
  std::optional<bool> inches_;
  std::optional<bool> incremental_;
  std::optional<bool> inverseTime_;
  std::optional<std::string> motion_;
  std::optional<double> feed_;
};
