#pragma once
// Edit distance between two wide texts, with a trace-back of the edit operations.
// Lengths, row widths and cells are signed 16-bit numbers: texts longer than kMaxLength characters
// are refused (distance -1, no table, empty traces).

#include <cstdint>
#include <memory>
#include <string>

class DistanceRowBuffer {
 public:
  explicit DistanceRowBuffer(int16_t count);
  int16_t* Data() { return cells_.get(); }

 private:
  std::unique_ptr<int16_t[]> cells_;
};

class utStringSimilarity {
 public:
  static constexpr size_t kMaxLength = 32766;  // a row of length + 1 cells still fits

  // With operationsOnly the first trace holds the operations ('=', '*', '-', '+'); otherwise the
  // three traces hold an aligned display: source with gaps, match markers, target with gaps.
  utStringSimilarity(const std::wstring& source, const std::wstring& target, bool operationsOnly);
  virtual ~utStringSimilarity();

  utStringSimilarity(const utStringSimilarity&) = delete;
  utStringSimilarity& operator=(const utStringSimilarity&) = delete;

  int16_t GetDistance();
  void TraceOperations(int16_t i, int16_t j);
  void TraceEdits(int16_t i, int16_t j);
  int16_t GetCell(int16_t i, int16_t j) const;
  void SetCell(int16_t i, int16_t j, int16_t value);

  int16_t Distance() const { return distance_; }
  const std::wstring& FirstTrace() const { return firstTrace_; }
  const std::wstring& SecondTrace() const { return secondTrace_; }
  const std::wstring& ThirdTrace() const { return thirdTrace_; }
  bool HasTable() const { return table_ != nullptr; }

 private:
  enum class Step { Diagonal, Deletion, Insertion };
  Step NextStep(int16_t i, int16_t j) const;
  int16_t Cost(int16_t i, int16_t j) const;

  std::unique_ptr<int16_t[]> table_;
  std::wstring source_;
  std::wstring target_;
  int16_t sourceLength_ = 0;
  int16_t targetLength_ = 0;
  int16_t distance_ = -1;
  std::wstring firstTrace_;
  std::wstring secondTrace_;
  std::wstring thirdTrace_;
};

// Levenshtein distance computed with two rows; -1 when a text is longer than kMaxLength.
int16_t EditDistance(const std::wstring& a, const std::wstring& b);
