/*
 * Checks the text made from an exception's type and message, for library types, a local type and
 * undecodable bytes.
 */
#include "quillet/app/ExceptionText.h"

#include <new>
#include <stdexcept>

#include <gtest/gtest.h>

namespace {

struct DiskFull : std::runtime_error {
  // The two escaped bytes are U+00E9 in UTF-8, which shows that the message is decoded.
  DiskFull() : std::runtime_error("no space left on /d\xc3\xa9v") {}
};

TEST(ExceptionText, TypeNameColonMessage) {
  EXPECT_EQ(L"std::runtime_error:boom", ExceptionText(std::runtime_error("boom")));
  EXPECT_EQ(L"std::bad_alloc:std::bad_alloc", ExceptionText(std::bad_alloc()));
  EXPECT_EQ(L"(anonymous namespace)::DiskFull:no space left on /d\u00e9v", ExceptionText(DiskFull()));
}

TEST(ExceptionText, AMessageThatIsNotUtf8IsLeftEmpty) {
  // The byte 0xFF never occurs in UTF-8.
  EXPECT_EQ(L"std::runtime_error:", ExceptionText(std::runtime_error("bad \xff byte")));
}

}  // namespace
