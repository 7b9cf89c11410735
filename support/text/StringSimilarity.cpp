/*
 * Computes the Levenshtein distance of two wide texts, either with a full table that can be walked
 * back into the edits or with two rolling rows when the number alone is wanted. The constructor
 * does the work in a fixed order: copy the texts, allocate the table, fill it in GetDistance, then
 * walk from the last cell back to (0, 0) in one of the trace methods. NextStep picks the moves of
 * that walk. Traces grow back to front and are reversed at the end.
 */
#include "support/text/StringSimilarity.h"

#include <algorithm>
#include <new>

// A negative count would turn into a huge size_t, so it is refused first. The cells start
// uninitialised; EditDistance writes a cell before it reads it.
DistanceRowBuffer::DistanceRowBuffer(int16_t count) {
  if (count < 0) throw std::bad_alloc();
  cells_.reset(new int16_t[static_cast<size_t>(count)]);
}

utStringSimilarity::utStringSimilarity(const std::wstring& source, const std::wstring& target,
                                       bool operationsOnly) {
  // Tested on the full sizes, before they are narrowed to 16 bits.
  if (source.size() > kMaxLength || target.size() > kMaxLength) return;
  source_ = source;
  target_ = target;
  sourceLength_ = static_cast<int16_t>(source.size());
  targetLength_ = static_cast<int16_t>(target.size());
  // With an empty text no table is needed: GetDistance answers from the other length and NextStep
  // stays on a border.
  if (sourceLength_ != 0 && targetLength_ != 0) {
    table_.reset(new int16_t[(static_cast<size_t>(sourceLength_) + 1) *
                             (static_cast<size_t>(targetLength_) + 1)]);
  }
  distance_ = GetDistance();
  if (operationsOnly) {
    TraceOperations(sourceLength_, targetLength_);
  } else {
    TraceEdits(sourceLength_, targetLength_);
  }
}

utStringSimilarity::~utStringSimilarity() = default;

int16_t utStringSimilarity::GetCell(int16_t i, int16_t j) const {
  return table_[static_cast<size_t>(i) + static_cast<size_t>(j) * (sourceLength_ + 1)];
}

void utStringSimilarity::SetCell(int16_t i, int16_t j, int16_t value) {
  table_[static_cast<size_t>(i) + static_cast<size_t>(j) * (sourceLength_ + 1)] = value;
}

int16_t utStringSimilarity::Cost(int16_t i, int16_t j) const {
  return source_[i - 1] == target_[j - 1] ? 0 : 1;
}

// Cell (i, j) holds the distance between the first i source and the first j target characters, so
// the borders are pure insertions or deletions. It can run again, as it refills the table from the
// stored copies.
int16_t utStringSimilarity::GetDistance() {
  if (sourceLength_ == 0) return targetLength_;
  if (targetLength_ == 0) return sourceLength_;
  for (int16_t j = 0; j <= targetLength_; ++j) SetCell(0, j, j);
  for (int16_t i = 0; i <= sourceLength_; ++i) SetCell(i, 0, i);
  for (int16_t i = 1; i <= sourceLength_; ++i) {
    for (int16_t j = 1; j <= targetLength_; ++j) {
      const int deletion = GetCell(i - 1, j) + 1;
      const int substitution = GetCell(i - 1, j - 1) + Cost(i, j);
      const int insertion = GetCell(i, j - 1) + 1;
      SetCell(i, j, static_cast<int16_t>(std::min({deletion, substitution, insertion})));
    }
  }
  return GetCell(sourceLength_, targetLength_);
}

// The borders come first, which keeps i - 1 and j - 1 in range and avoids reading a table that an
// empty text does not have. On a tie the diagonal wins, then deletion, so the trace is
// reproducible.
utStringSimilarity::Step utStringSimilarity::NextStep(int16_t i, int16_t j) const {
  if (j == 0) return Step::Deletion;
  if (i == 0) return Step::Insertion;
  const int16_t cell = GetCell(i, j);
  if (cell == GetCell(i - 1, j - 1) + Cost(i, j)) return Step::Diagonal;
  if (cell == GetCell(i - 1, j) + 1) return Step::Deletion;
  return Step::Insertion;
}

// Expects an empty firstTrace_, since it appends to it and then reverses the whole string.
void utStringSimilarity::TraceOperations(int16_t i, int16_t j) {
  while (i != 0 || j != 0) {
    switch (NextStep(i, j)) {
      case Step::Diagonal:
        firstTrace_ += Cost(i, j) == 0 ? L'=' : L'*';
        --i;
        --j;
        break;
      case Step::Deletion:
        firstTrace_ += L'-';
        --i;
        break;
      case Step::Insertion:
        firstTrace_ += L'+';
        --j;
        break;
    }
  }
  std::reverse(firstTrace_.begin(), firstTrace_.end());
}

// A step adds one character to each of the three traces, which keeps them equally long and
// aligned.
void utStringSimilarity::TraceEdits(int16_t i, int16_t j) {
  while (i != 0 || j != 0) {
    switch (NextStep(i, j)) {
      case Step::Diagonal:
        firstTrace_ += source_[i - 1];
        secondTrace_ += Cost(i, j) == 0 ? L'|' : L' ';
        thirdTrace_ += target_[j - 1];
        --i;
        --j;
        break;
      case Step::Deletion:
        firstTrace_ += source_[i - 1];
        secondTrace_ += L' ';
        thirdTrace_ += L'-';
        --i;
        break;
      case Step::Insertion:
        firstTrace_ += L'-';
        secondTrace_ += L' ';
        thirdTrace_ += target_[j - 1];
        --j;
        break;
    }
  }
  std::reverse(firstTrace_.begin(), firstTrace_.end());
  std::reverse(secondTrace_.begin(), secondTrace_.end());
  std::reverse(thirdTrace_.begin(), thirdTrace_.end());
}

int16_t EditDistance(const std::wstring& a, const std::wstring& b) {
  if (a.size() > utStringSimilarity::kMaxLength || b.size() > utStringSimilarity::kMaxLength) {
    return -1;
  }
  if (a.empty()) return static_cast<int16_t>(b.size());
  if (b.empty()) return static_cast<int16_t>(a.size());
  // At most 32767, the largest int16_t, so j can reach width without overflowing.
  const auto width = static_cast<int16_t>(b.size() + 1);
  DistanceRowBuffer first(width), second(width);
  int16_t* previous = first.Data();
  int16_t* current = second.Data();
  for (int16_t j = 0; j < width; ++j) previous[j] = j;
  for (size_t k = 1; k <= a.size(); ++k) {
    current[0] = static_cast<int16_t>(k);
    for (int16_t j = 1; j < width; ++j) {
      const int cost = a[k - 1] == b[j - 1] ? 0 : 1;
      current[j] = static_cast<int16_t>(
          std::min({current[j - 1] + 1, previous[j] + 1, previous[j - 1] + cost}));
    }
    // The finished row becomes previous, which is why the result is read from there after the
    // loop.
    std::swap(previous, current);
  }
  return previous[width - 1];
}
