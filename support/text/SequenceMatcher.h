#pragma once
// Watches a stream of wide characters, fed one at a time, for a fixed pattern. A match that fails
// part-way falls back to the longest matched part that can still begin the pattern, so overlapping
// starts are found ("abc" in "ababc"). After a full match the next character starts afresh.

#include <cstddef>
#include <string>
#include <vector>

class SequenceMatcher {
 public:
  explicit SequenceMatcher(std::wstring pattern);

  // True when this character completes the pattern; an empty pattern never matches.
  bool Feed(wchar_t character);

 private:
  std::wstring pattern_;
  // For each matched length, the length of its longest proper prefix that is also its suffix.
  std::vector<std::size_t> fallback_;
  std::size_t matched_ = 0;
};
