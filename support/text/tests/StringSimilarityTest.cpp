/*
 * Checks the distance, both trace forms and the length limit of the similarity class, and holds
 * the two-row EditDistance to the same numbers as the full table.
 */
#include "support/text/StringSimilarity.h"

#include <gtest/gtest.h>

namespace {

// In the first row 's' is kept, "at" inserted, 'u' kept, 'n' replaced by 'r' and "day" kept: two
// insertions and one substitution make 3.
TEST(StringSimilarity, DistanceAndTraces) {
  const struct {
    std::wstring source, target;
    int distance;
    std::wstring operations;
  } cases[] = {
      {L"sunday", L"saturday", 3, L"=++=*==="},
      {L"flaw", L"lawn", 2, L"-===+"},
      {L"", L"abc", 3, L"+++"},
      {L"abc", L"", 3, L"---"},
      {L"same", L"same", 0, L"===="},
  };
  for (const auto& c : cases) {
    utStringSimilarity similarity(c.source, c.target, true);
    EXPECT_EQ(similarity.Distance(), c.distance) << c.source;
    EXPECT_EQ(similarity.FirstTrace(), c.operations) << c.source;
    EXPECT_EQ(EditDistance(c.source, c.target), c.distance) << c.source;
  }
}

// The same alignment as the "sunday" row above, with '-' for a gap and a blank marker under a gap
// or substitution.
TEST(StringSimilarity, AlignedEdits) {
  utStringSimilarity similarity(L"sunday", L"saturday", false);
  EXPECT_EQ(similarity.FirstTrace(), L"s--unday");
  EXPECT_EQ(similarity.SecondTrace(), L"|  | |||");
  EXPECT_EQ(similarity.ThirdTrace(), L"saturday");
}

TEST(StringSimilarity, EmptyTextHasNoTable) {
  utStringSimilarity similarity(L"", L"abc", true);
  EXPECT_FALSE(similarity.HasTable());
}

// GetDistance refills the table from the stored texts, so it would fail here if the object only
// referred to the destroyed source.
TEST(StringSimilarity, KeepsItsOwnCopies) {
  auto source = std::make_unique<std::wstring>(L"kitten");
  utStringSimilarity similarity(*source, L"sitting", false);
  source.reset();
  EXPECT_EQ(similarity.Distance(), 3);
  EXPECT_EQ(similarity.GetDistance(), 3);
}

TEST(StringSimilarity, RefusesTextsBeyondSixteenBits) {
  const std::wstring tooLong(utStringSimilarity::kMaxLength + 1, L'a');
  utStringSimilarity similarity(tooLong, L"a", true);
  EXPECT_EQ(similarity.Distance(), -1);
  EXPECT_TRUE(similarity.FirstTrace().empty());
  EXPECT_EQ(EditDistance(tooLong, L"a"), -1);
  EXPECT_EQ(EditDistance(L"a", tooLong), -1);
  // The longest accepted text has no character in common with "b", so the distance equals its
  // length, 32766, and still fits 16 bits.
  const std::wstring longest(utStringSimilarity::kMaxLength, L'a');
  EXPECT_EQ(EditDistance(longest, L"b"), static_cast<int16_t>(utStringSimilarity::kMaxLength));
}

}  // namespace
