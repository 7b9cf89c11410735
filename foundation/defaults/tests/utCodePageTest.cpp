/*
 * Checks both conversions at null, at malformed input and on either side of the 64000 limit, then
 * that each thread converts into a buffer of its own.
 */
#include "foundation/defaults/utCodePage.h"

#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

TEST(CodePage, NarrowToWide) {
  EXPECT_EQ(utChar_LPCTSTR(nullptr), nullptr);
  // The literal is split before the e because a hex escape takes in every hex digit that follows,
  // so \x9Fe would be read as one escape.
  EXPECT_EQ(std::wstring(utChar_LPCTSTR("Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80")),
            L"Gr\u00FC\u00DFe \U0001F600");
  EXPECT_EQ(std::wstring(utChar_LPCTSTR("bad \xC3")), L"");

  const std::string longest(63999, 'a');
  EXPECT_EQ(std::wstring(utChar_LPCTSTR(longest.c_str())), std::wstring(63999, L'a'));
  const std::string tooLong(64000, 'a');
  EXPECT_EQ(std::wstring(utChar_LPCTSTR(tooLong.c_str())),
            L"Invalid message (too long) passed to utChar_LPCTSTR");
}

TEST(CodePage, WideToNarrow) {
  EXPECT_EQ(utLPCTSTR_Char(nullptr), nullptr);
  EXPECT_EQ(std::string(utLPCTSTR_Char(L"\u00FC\U0001F600")), "\xC3\xBC\xF0\x9F\x98\x80");
  EXPECT_EQ(std::string(utLPCTSTR_Char(std::wstring(63999, L'a').c_str())),
            std::string(63999, 'a'));
  EXPECT_EQ(std::string(utLPCTSTR_Char(std::wstring(64000, L'a').c_str())), "")
      << "does not fit with its terminator";
  // The limit counts converted bytes: 32000 characters of two bytes each make 64000, one more than
  // fits beside the terminator.
  EXPECT_EQ(std::string(utLPCTSTR_Char(std::wstring(32000, L'\u00FC').c_str())), "")
      << "64000 bytes of UTF-8";
}

TEST(CodePage, EachThreadHasItsOwnBuffer) {
  const wchar_t* mine = utChar_LPCTSTR("main");
  std::wstring other;
  // The text is copied inside the worker, since a thread_local buffer is destroyed with its
  // thread.
  std::thread([&other] { other = utChar_LPCTSTR("worker"); }).join();
  EXPECT_EQ(std::wstring(mine), L"main");
  EXPECT_EQ(other, L"worker");
  const wchar_t* again = utChar_LPCTSTR("again");
  EXPECT_EQ(std::wstring(mine), L"again") << "the same thread's next call overwrites";
  EXPECT_EQ(mine, again);
}

}  // namespace
