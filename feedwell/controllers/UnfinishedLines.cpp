#include "feedwell/controllers/UnfinishedLines.h"

void UnfinishedLines::Answered(int line, bool moves) {
  lines_.push_back({line, moves});
  if (moves) ++moving_;
}

void UnfinishedLines::AllRun() {
  lines_.clear();
  moving_ = 0;
}

void UnfinishedLines::Held(int moves) {
  if (moves <= 0) {
    AllRun();
    return;
  }
  const std::size_t held = static_cast<std::size_t>(moves);
  // Up to the oldest of the last `held` lines that move: the moves of every line before it have run.
  while (!lines_.empty() && (moving_ > held || !lines_.front().Moves) && moving_ >= held) {
    if (lines_.front().Moves) --moving_;
    lines_.pop_front();
  }
}
