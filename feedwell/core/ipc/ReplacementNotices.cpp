#include "feedwell/core/ipc/ReplacementNotices.h"

#include <utility>
#include <vector>

#include <fmt/format.h>

#include "feedwell/core/ipc/InterprocessNotices.h"
#include "feedwell/core/logging/Logging.h"

namespace {

constexpr auto kTellAgainAfter = std::chrono::minutes(1);

std::string Times(int count) { return count == 1 ? "once" : fmt::format("{} times", count); }

}  // namespace

void ReplacementNotices::Start(const std::string& name) {
  name_ = name;
  toldAt_.reset();
  absenceTold_ = false;
  counted_ = {};
}

void ReplacementNotices::MadeAnew(const std::string& why, const std::string& loss, Clock::time_point now) {
  if (!Due(now)) {
    ++counted_.madeAnew;
    counted_.why = why;
    return;
  }
  Tell(fmt::format("{} \"{}\" {}; it was made anew{}.", what_, name_, why, loss), true, true, now);
}

void ReplacementNotices::Missing(const std::string& text, Clock::time_point now) {
  absenceTold_ = Due(now);
  if (!absenceTold_) {
    ++counted_.notMade;
    return;
  }
  Tell(text, true, true, now);
}

void ReplacementNotices::MadeAtLast(Clock::time_point now) {
  if (!absenceTold_ && !Due(now)) {
    ++counted_.madeAtLast;
    return;
  }
  const bool tell = absenceTold_;
  absenceTold_ = false;
  Tell(fmt::format("{} \"{}\" was made anew at last, and works again.", what_, name_), false, tell, now);
}

void ReplacementNotices::LetGo(const std::string& why, Clock::time_point now) {
  if (!Due(now)) {
    ++counted_.letGo;
    counted_.letGoWhy = why;
    return;
  }
  Tell(fmt::format("{} replaced under \"{}\" is let go: {}.", what_, name_, why), false, false, now);
}

void ReplacementNotices::TellCounted(const std::string& whyMissing, Clock::time_point now) {
  if (!counted_.Any() || !Due(now)) return;
  // The user learns of what changed the object, and of what it is now when it is missing.
  const bool tell = counted_.madeAnew + counted_.notMade + counted_.madeAtLast != 0;
  const bool warning = counted_.madeAnew + counted_.notMade + counted_.triedAgain != 0;
  if (!whyMissing.empty() && tell) absenceTold_ = true;
  const std::string state =
      whyMissing.empty() ? "works" : "is missing: it " + whyMissing + "; Feedwell tries again every second";
  Tell(fmt::format("{} \"{}\" {}.", what_, name_, state), warning, tell, now);
}

bool ReplacementNotices::Due(Clock::time_point now) const { return !toldAt_ || now - *toldAt_ >= kTellAgainAfter; }

void ReplacementNotices::Tell(const std::string& text, bool warning, bool tell, Clock::time_point now) {
  const std::string counted = Counted();
  const std::string told = counted.empty() ? text : text + " " + counted;
  if (auto log = GetLogger("Interprocess").lock()) {
    if (warning) {
      log->warn("{}", told);
    } else {
      log->info("{}", told);
    }
  }
  if (tell) PostInterprocessNotice(told);
  toldAt_ = now;
  counted_ = {};
}

std::string ReplacementNotices::Counted() const {
  const Counts& c = counted_;
  std::vector<std::string> parts;
  if (c.madeAnew != 0) parts.push_back(fmt::format("it was made anew {} (the last time, it {})", Times(c.madeAnew), c.why));
  if (c.notMade != 0) parts.push_back(fmt::format("it could not be made anew {}", Times(c.notMade)));
  if (c.triedAgain != 0) parts.push_back(fmt::format("it was tried again {} in vain", Times(c.triedAgain)));
  if (c.madeAtLast != 0) parts.push_back(fmt::format("it was made anew at last {}", Times(c.madeAtLast)));
  if (c.letGo != 0) {
    parts.push_back(fmt::format("{} replaced one{} let go (the last: {})", c.letGo, c.letGo == 1 ? " was" : "s were",
                                c.letGoWhy));
  }
  if (parts.empty()) return "";
  std::string sentence = "Since the last notice, " + parts.front();
  for (std::size_t i = 1; i < parts.size(); ++i) sentence += (i + 1 == parts.size() ? " and " : ", ") + parts[i];
  return sentence + ".";
}
