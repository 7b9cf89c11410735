/*
 * Knuth-Morris-Pratt matching: the constructor builds the fallback table once, and Feed then needs
 * only the current character and matched_, never earlier input.
 */
#include "support/text/SequenceMatcher.h"

#include <utility>

SequenceMatcher::SequenceMatcher(std::wstring pattern) : pattern_(std::move(pattern)), fallback_(pattern_.size(), 0) {
  std::size_t length = 0;
  for (std::size_t i = 1; i < pattern_.size(); ++i) {
    while (length > 0 && pattern_[i] != pattern_[length]) length = fallback_[length - 1];
    if (pattern_[i] == pattern_[length]) ++length;
    fallback_[i] = length;
  }
}

bool SequenceMatcher::Feed(wchar_t character) {
  if (pattern_.empty()) return false;
  // A full match leaves no next pattern character to compare, so matched_ must be reset before it
  // is used as an index.
  if (matched_ == pattern_.size()) matched_ = 0;
  while (matched_ > 0 && character != pattern_[matched_]) matched_ = fallback_[matched_ - 1];
  if (character == pattern_[matched_]) ++matched_;
  return matched_ == pattern_.size();
}
