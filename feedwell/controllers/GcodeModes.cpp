#include "feedwell/controllers/GcodeModes.h"

#include <cmath>

#include "support/text/NumberText.h"
#include "support/text/StringHelpers.h"

namespace {

bool IsMotionWord(const std::string& word) {
  return word == "G0" || word == "G1" || word == "G2" || word == "G3" || word == "G80" || StartsWith(word, "G38.");
}

}  // namespace

void GcodeModesReport::Clear() {
  inches_.reset();
  incremental_.reset();
  inverseTime_.reset();
  motion_.reset();
  feed_.reset();
}

void GcodeModesReport::TakeWords(std::string_view words) {
  for (const std::string& word : SplitString(std::string(words), " ")) {
    if (IsMotionWord(word)) {
      motion_ = word;
    } else if (word == "G20" || word == "G21") {
      inches_ = word == "G20";
    } else if (word == "G90" || word == "G91") {
      incremental_ = word == "G91";
    } else if (word == "G93" || word == "G94") {
      inverseTime_ = word == "G93";
    } else if (StartsWith(word, "F")) {
      double feed = 0;
      if (ParseNumber(std::string_view(word).substr(1), feed) && std::isfinite(feed)) feed_ = feed;
    }
  }
}

std::optional<GcodeModes> GcodeModesReport::Modes() const {
  if (!inches_ || !incremental_ || !motion_ || !feed_) return std::nullopt;
  GcodeModes modes;
  modes.Inches = *inches_;
  modes.Incremental = *incremental_;
  modes.InverseTime = inverseTime_.value_or(false);
  modes.Motion = *motion_;
  // Grbl's report units scale every rate it tells, an inverse time one among them; a machine that
  // tells it in the units it is in tells an inverse time rate as it is.
  const bool inInches = feedUnits_ == FeedUnits::Inches || (feedUnits_ == FeedUnits::Current && modes.Inches && !modes.InverseTime);
  modes.FeedPerMinute = inInches ? *feed_ * kMillimetresPerInch : *feed_;
  return modes;
}
