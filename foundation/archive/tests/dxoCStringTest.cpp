/*
 * Throws the exception and catches it through each of its two bases; the accented letter must come
 * out of what() as the bytes C3 A9.
 */
#include "foundation/archive/dxoCString.h"

#include <exception>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(dxoCString, CaughtAsTextOrAsException) {
  try {
    throw dxoCString(L"Serialization Read Error \u00E9");
  } catch (const std::wstring& text) {
    EXPECT_EQ(text, L"Serialization Read Error \u00E9");
  }
  try {
    throw dxoCString(L"wrong version \u00E9");
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "wrong version \xC3\xA9");
  }
}

}  // namespace
