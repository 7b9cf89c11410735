// The request's filter as the toolkit takes it, and the pair that a default extension selects.
#include "quillet/dialog/DialogFilter.h"

#include <gtest/gtest.h>

namespace {

TEST(ToWildcard, KeepsThePairsUpToTheEnding) {
  const struct {
    std::wstring filter;
    std::wstring wildcard;
  } cases[] = {
      {L"", L""},
      {L"||", L""},
      {L"G-code (*.nc)|*.nc||", L"G-code (*.nc)|*.nc"},
      {L"G-code|*.nc;*.tap|All files (*.*)|*.*||", L"G-code|*.nc;*.tap|All files (*.*)|*"},
      {L"Text|*.txt", L"Text|*.txt"},
      {L"Text|*.txt||Ignored|*.ign||", L"Text|*.txt"},
      {L"Text|*.txt|Lone description", L"Text|*.txt"},
      {L"Images|*.png;*.*;*.jpg||", L"Images|*.png;*;*.jpg"},
      {L"|*.txt||", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.wildcard, ToWildcard(c.filter)) << c.filter;
}

TEST(ComputeFilterIndex, NumbersThePairOfTheWholePattern) {
  const struct {
    std::wstring filter;
    std::wstring extension;
    std::uint32_t index;
  } cases[] = {
      // The first pair's description names the pattern, and so does its pattern.
      {L"Text (*.txt)|*.txt|All (*.*)|*.*||", L"txt", 1},
      // After four bars: the third pair.
      {L"G-code|*.nc|Tap|*.tap|Text|*.txt||", L"txt", 3},
      {L"G-code|*.nc|Tap|*.tap||", L"txt", 0},
      // A whole pattern only: "c" is no prefix match of "*.cpp".
      {L"C++|*.cpp|C|*.c||", L"c", 2},
      {L"C++|*.cpp;*.cc||", L"c", 0},
      {L"Sources|*.h;*.c||", L"c", 1},
      // Case matters.
      {L"Text|*.TXT||", L"txt", 0},
      // Pairs after the ending are not offered.
      {L"G-code|*.nc||Text|*.txt||", L"txt", 0},
      {L"", L"txt", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.index, ComputeFilterIndex(c.filter, c.extension)) << c.filter;
}

}  // namespace
