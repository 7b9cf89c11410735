// Values and text as bytes of the archive layout, and the archive's buffer.
#include "platform/archive/Archive.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/archive/ArchiveException.h"
#include "testing/ByteImage.h"
#include "testing/MemoryArchiveFile.h"

namespace {

using platform::Archive;
using Cause = platform::ArchiveException::Cause;

// Close is needed before the bytes are taken, since values still in the archive's buffer have not
// reached the file. An exception from the callback passes straight to the caller.
ByteImage Stored(const std::function<void(Archive&)>& store) {
  MemoryArchiveFile file;
  Archive archive(file, Archive::Mode::Store);
  store(archive);
  archive.Close();
  return file.Bytes();
}

// Only archive exceptions are caught. When nothing is thrown the failure is recorded first, so a
// caller that expects Generic still fails.
Cause CauseOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const platform::ArchiveException& e) {
    return e.GetCause();
  }
  ADD_FAILURE() << "no archive exception";
  return Cause::Generic;
}

// Storing and loading are both held against the same hand-written bytes, so a mistake made alike
// in both directions cannot cancel itself out.
TEST(ArchiveLayout, EveryValueLittleEndianWithoutPadding) {
  const ByteImage bytes = Stored([](Archive& a) {
    // The order here must match the expected bytes below. For example -123245 is 0xFFFE1E93 in
    // two's complement, so it appears as 93 1E FE FF.
    a << true << false << 'A' << static_cast<signed char>(-2) << static_cast<unsigned char>(0xFE)
      << static_cast<int16_t>(-2) << static_cast<uint16_t>(0x1234) << int32_t{-123245}
      << uint32_t{0xDEADBEEF} << int64_t{-1} << uint64_t{0x0102030405060708} << 1.0f << 1.0
      << u'\u20AC';
    const uint8_t raw[] = {9, 8, 7};
    a.Write(raw, sizeof raw);
  });
  const ByteImage expected = {
      0x01, 0x00,                                      // bools
      0x41, 0xFE, 0xFE,                                // chars
      0xFE, 0xFF, 0x34, 0x12,                          // 16-bit
      0x93, 0x1E, 0xFE, 0xFF, 0xEF, 0xBE, 0xAD, 0xDE,  // 32-bit
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // 64-bit
      0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,
      0x00, 0x00, 0x80, 0x3F,                          // float
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F,  // double
      0xAC, 0x20,                                      // one UTF-16 unit
      0x09, 0x08, 0x07};
  ASSERT_EQ(bytes, expected);

  MemoryArchiveFile file(expected);
  Archive a(file, Archive::Mode::Load);
  // Each bool starts at the opposite of its expected value, so a load that leaves its target
  // untouched is noticed.
  bool t = false, f = true;
  char c = 0;
  signed char sc = 0;
  unsigned char uc = 0;
  int16_t i16 = 0;
  uint16_t u16 = 0;
  int32_t i32 = 0;
  uint32_t u32 = 0;
  int64_t i64 = 0;
  uint64_t u64 = 0;
  float fl = 0;
  double d = 0;
  char16_t unit = 0;
  uint8_t raw[3] = {};
  a >> t >> f >> c >> sc >> uc >> i16 >> u16 >> i32 >> u32 >> i64 >> u64 >> fl >> d >> unit;
  EXPECT_EQ(a.Read(raw, 3), 3u);
  EXPECT_TRUE(t);
  EXPECT_FALSE(f);
  EXPECT_EQ(c, 'A');
  EXPECT_EQ(sc, -2);
  EXPECT_EQ(uc, 0xFE);
  EXPECT_EQ(i16, -2);
  EXPECT_EQ(u16, 0x1234);
  EXPECT_EQ(i32, -123245);
  EXPECT_EQ(u32, 0xDEADBEEF);
  EXPECT_EQ(i64, -1);
  EXPECT_EQ(u64, 0x0102030405060708u);
  EXPECT_EQ(fl, 1.0f);
  EXPECT_EQ(d, 1.0);
  EXPECT_EQ(unit, u'\u20AC');
  EXPECT_EQ(raw[2], 7);
  // Read reports the end of the file by a count of 0, whereas a typed value that meets the end
  // throws EndOfFile.
  EXPECT_EQ(a.Read(raw, 3), 0u) << "raw reads end quietly";
}

// Both bytes have their lowest bit clear, so a loader that looked at that bit alone would give
// false.
TEST(ArchiveLayout, AnyNonZeroByteLoadsAsTrue) {
  MemoryArchiveFile file({0x02, 0x80});
  Archive a(file, Archive::Mode::Load);
  bool first = false, second = false;
  a >> first >> second;
  EXPECT_TRUE(first);
  EXPECT_TRUE(second);
}

// Covers both sides of each change in the length field. After the marker FF FE FF, one byte holds
// up to 254 units; an FF byte then leads to a 16-bit length, up to 0xFFFD; and FF FF after that
// leads to a 32-bit length, from 0xFFFE on. An FF byte followed by the word 0xFFFE would repeat
// the marker's own three bytes.
TEST(ArchiveLayout, WideTextForms) {
  // One wchar_t holds the whole code point, which needs a 32-bit wchar_t. The stored length counts
  // UTF-16 units, so this single character has length 2.
  const std::wstring nonBmp(1, static_cast<wchar_t>(0x1F600));
  struct Case {
    std::wstring text;
    ByteImage prefix;  // marker and length; the UTF-16 units follow
  };
  const std::vector<Case> cases = {
      {L"", {0xFF, 0xFE, 0xFF, 0x00}},
      {L"ab", {0xFF, 0xFE, 0xFF, 0x02}},
      {nonBmp, {0xFF, 0xFE, 0xFF, 0x02}},  // a surrogate pair: two units
      {std::wstring(254, L'x'), {0xFF, 0xFE, 0xFF, 0xFE}},
      {std::wstring(255, L'x'), {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x00}},
      {std::wstring(0xFFFD, L'x'), {0xFF, 0xFE, 0xFF, 0xFF, 0xFD, 0xFF}},
      {std::wstring(0xFFFE, L'x'), {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    const ByteImage bytes = Stored([&c](Archive& a) { a << c.text; });
    ASSERT_GE(bytes.size(), c.prefix.size());
    EXPECT_EQ(ByteImage(bytes.begin(), bytes.begin() + c.prefix.size()), c.prefix) << c.text.size();
    MemoryArchiveFile file(bytes);
    Archive a(file, Archive::Mode::Load);
    // The old content makes the empty case meaningful: loading must replace the string, not leave
    // it or append to it.
    std::wstring back = L"old";
    a >> back;
    EXPECT_EQ(back, c.text);
    EXPECT_EQ(file.Position(), bytes.size());
  }
  // 0x1F600 less 0x10000 is 0xF600. Its upper bits, 0x3D, give the unit 0xD83D and its lower ten
  // bits, 0x200, give 0xDE00, each stored low byte first.
  EXPECT_EQ(Stored([&nonBmp](Archive& a) { a << nonBmp; }),
            ByteImage({0xFF, 0xFE, 0xFF, 0x02, 0x3D, 0xD8, 0x00, 0xDE}));
  // Text that would fit in one byte per character is still stored as two-byte units.
  EXPECT_EQ(Stored([](Archive& a) { a << L"A\u00E9"; }),
            ByteImage({0xFF, 0xFE, 0xFF, 0x02, 0x41, 0x00, 0xE9, 0x00}));
  // A null pointer is stored just like empty text, so the difference is lost on loading.
  EXPECT_EQ(Stored([](Archive& a) { a << static_cast<const wchar_t*>(nullptr); }),
            ByteImage({0xFF, 0xFE, 0xFF, 0x00}));
}

TEST(ArchiveLayout, NarrowTextLoadsAsWindows1252) {
  // Without the marker the characters are single bytes. The length 256 does not fit the one-byte
  // form, so FF is followed by 0x0100, low byte first.
  const ByteImage longNarrow = Concat({{0xFF, 0x00, 0x01}, ByteImage(256, 'n')});
  // The byte 0x80 tells the code page apart from Latin-1: Windows-1252 makes it the euro sign,
  // while 0xE9 is the same letter in both.
  const ByteImage bytes = Concat({{0x04, 'C', 'a', 0xE9, 0x80}, {0x00}, longNarrow});
  MemoryArchiveFile file(bytes);
  Archive a(file, Archive::Mode::Load);
  std::wstring first, empty = L"old", second;
  a >> first >> empty >> second;
  EXPECT_EQ(first, L"Ca\u00E9\u20AC");
  EXPECT_EQ(empty, L"");
  EXPECT_EQ(second, std::wstring(256, L'n'));
}

// An unpaired surrogate is refused in both directions, a high one when storing and a low one when
// loading.
TEST(ArchiveLayout, TextThatIsNotUnicodeIsRefused) {
  const std::wstring loneSurrogate(1, static_cast<wchar_t>(0xD800));
  EXPECT_EQ(CauseOf([&] { Stored([&](Archive& a) { a << loneSurrogate; }); }), Cause::Generic);
  // The exception is swallowed inside the callback so that Stored goes on to Close, which would
  // write out a marker or length left in the buffer. The empty result shows that the text is
  // checked before its first byte is put there.
  EXPECT_EQ(Stored([&](Archive& a) {
              try {
                a << loneSurrogate;
              } catch (const platform::ArchiveException&) {
              }
            }),
            ByteImage()) << "nothing of the refused text is written";
  // The length of 1 is fully backed by the two bytes of 0xDC00, so the refusal comes from the
  // content and not from the end of the file.
  MemoryArchiveFile file({0xFF, 0xFE, 0xFF, 0x01, 0x00, 0xDC});
  Archive a(file, Archive::Mode::Load);
  std::wstring text;
  EXPECT_EQ(CauseOf([&] { a >> text; }), Cause::Generic);
}

// A value cut short must throw EndOfFile whether none or some of its bytes are there, and whether
// the cut falls in the length or in the text.
TEST(ArchiveLayout, EndOfFileInsideAValue) {
  struct Case {
    const char* what;
    ByteImage bytes;
    std::function<void(Archive&)> load;
  };
  const std::vector<Case> cases = {
      {"int32", {0x01, 0x02, 0x03}, [](Archive& a) { int32_t v; a >> v; }},
      {"double", {}, [](Archive& a) { double v; a >> v; }},
      {"text units", {0xFF, 0xFE, 0xFF, 0x03, 0x41, 0x00, 0x42}, [](Archive& a) { std::wstring v; a >> v; }},
      {"text length", {0xFF, 0xFE}, [](Archive& a) { std::wstring v; a >> v; }},
      {"narrow text", {0x05, 'a', 'b'}, [](Archive& a) { std::wstring v; a >> v; }},
      {"huge length", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40},
       [](Archive& a) { std::wstring v; a >> v; }},
  };
  // In the huge length case the last eight bytes, low byte first, are 0x4000000000000000, a count
  // that no file can back. Loading has to run into the end of the file; an allocation failure from
  // reserving that much would escape CauseOf and fail the test.
  for (const Case& c : cases) {
    MemoryArchiveFile file(c.bytes);
    Archive archive(file, Archive::Mode::Load);
    EXPECT_EQ(CauseOf([&] { c.load(archive); }), Cause::EndOfFile) << c.what;
  }
}

TEST(ArchiveLayout, WrongDirectionNamesTheCauseAndTheFile) {
  MemoryArchiveFile file({1, 2, 3, 4});
  Archive loading(file, Archive::Mode::Load);
  // Two archives can share one file here because each action must be refused before it touches the
  // file. The checks on position and size after the loop depend on that.
  Archive storing(file, Archive::Mode::Store);
  int32_t value = 0;
  std::wstring text;
  const std::vector<std::pair<Cause, std::function<void()>>> cases = {
      {Cause::ReadOnly, [&] { loading << int32_t{1}; }},
      {Cause::ReadOnly, [&] { loading << L"text"; }},
      {Cause::ReadOnly, [&] { loading.Write("x", 1); }},
      {Cause::ReadOnly, [&] { loading.WriteObject(nullptr); }},
      {Cause::WriteOnly, [&] { storing >> value; }},
      {Cause::WriteOnly, [&] { storing >> text; }},
      {Cause::WriteOnly, [&] { storing.Read(&value, 4); }},
      {Cause::WriteOnly, [&] { storing.ReadObject(nullptr); }},
  };
  for (const auto& [cause, action] : cases) {
    // The cause, the file name and the exact message are all checked, so rewording a message
    // breaks this test.
    try {
      action();
      ADD_FAILURE() << "no exception";
    } catch (const platform::ArchiveException& e) {
      EXPECT_EQ(e.GetCause(), cause);
      EXPECT_EQ(e.GetFileName(), L"memory");
      EXPECT_STREQ(e.what(), cause == Cause::ReadOnly
                                 ? "archive error: write to an archive that loads in memory"
                                 : "archive error: read from an archive that stores in memory");
    }
  }
  // The numeric values are pinned too, so inserting or reordering enumerators ahead of these two
  // fails here.
  EXPECT_EQ(static_cast<int>(Cause::ReadOnly), 2);
  EXPECT_EQ(static_cast<int>(Cause::WriteOnly), 4);
  EXPECT_EQ(file.Position(), 0u);
  EXPECT_TRUE(file.Bytes().size() == 4) << "nothing was written";
}

TEST(ArchiveBuffer, ValueAcrossTheBufferEdge) {
  MemoryArchiveFile file;
  {
    Archive a(file, Archive::Mode::Store);
    // The filler leaves three bytes free in the buffer, too few for the eight of the double that
    // follows.
    const ByteImage filler(Archive::kDefaultBufferSize - 3, 0xAA);
    a.Write(filler.data(), filler.size());
    a << 2.5 << int32_t{-7} << L"edge";
    // A value is not split between two writes. The filler goes out alone, and the double, the
    // integer and the text then wait in the emptied buffer until Close.
    EXPECT_EQ(file.WriteCalls(), 1u) << "the double did not fit: the buffer went out first";
    EXPECT_EQ(file.Bytes().size(), filler.size());
    a.Close();
  }
  const ByteImage stored = file.Bytes();
  // After the filler come 8 bytes of double, 4 of integer, 4 of text marker and length, and 8 for
  // the four UTF-16 units.
  ASSERT_EQ(stored.size(), Archive::kDefaultBufferSize - 3 + 8 + 4 + 4 + 8);
  // 2.5 is 0x4004000000000000 as a double, so its highest byte, 0x40, is stored last.
  EXPECT_EQ(stored[Archive::kDefaultBufferSize - 3 + 7], 0x40) << "the double's last byte";

  // Loaded whole and, as from a pipe, a few bytes per read: the double spans two refills.
  for (const size_t piece : {size_t(-1), size_t(5), size_t(1)}) {
    // A short read is not the end of the file. With one byte per read, the archive must go on
    // asking until a value is complete.
    MemoryArchiveFile input(stored, piece);
    Archive a(input, Archive::Mode::Load);
    ByteImage filler(Archive::kDefaultBufferSize - 3);
    ASSERT_EQ(a.Read(filler.data(), filler.size()), filler.size());
    double d = 0;
    int32_t i = 0;
    std::wstring text;
    a >> d >> i >> text;
    EXPECT_EQ(d, 2.5) << piece;
    EXPECT_EQ(i, -7);
    EXPECT_EQ(text, L"edge");
    EXPECT_EQ(filler.back(), 0xAA);
  }
}

// The single bytes around the block check the order. The first is still in the buffer when the
// block arrives and must reach the file ahead of it; on loading, what is already buffered must be
// handed out before the rest of the block.
TEST(ArchiveBuffer, LargeRawBlocksPassStraightThrough) {
  const size_t size = 3 * Archive::kDefaultBufferSize + 17;
  ByteImage block(size);
  // Since 7 is odd, the pattern takes all 256 byte values before it repeats, so a piece that is
  // lost or shifted shows up unless the shift is a multiple of 256.
  for (size_t i = 0; i < size; ++i) block[i] = static_cast<uint8_t>(i * 7);
  MemoryArchiveFile file;
  Archive store(file, Archive::Mode::Store);
  store << uint8_t{1};
  store.Write(block.data(), block.size());
  store << uint8_t{2};
  store.Close();
  ASSERT_EQ(file.Bytes().size(), size + 2);

  MemoryArchiveFile input(file.Bytes());
  Archive load(input, Archive::Mode::Load);
  uint8_t first = 0, last = 0;
  ByteImage back(size);
  load >> first;
  EXPECT_EQ(load.Read(back.data(), back.size()), size);
  load >> last;
  EXPECT_EQ(first, 1);
  EXPECT_EQ(back, block);
  EXPECT_EQ(last, 2);
  EXPECT_EQ(load.Read(back.data(), back.size()), 0u);
}

// Flush sends the buffer to the file as well; it is destruction that does not. The 6 is therefore
// lost when the archive goes out of scope, and a store abandoned by an exception adds nothing
// further to its file.
TEST(ArchiveBuffer, OnlyCloseWritesTheBuffer) {
  MemoryArchiveFile file;
  {
    Archive a(file, Archive::Mode::Store);
    a << int32_t{5};
    a.Flush();
    EXPECT_EQ(file.Bytes().size(), 4u);
    a << int32_t{6};
  }
  EXPECT_EQ(file.Bytes().size(), 4u) << "an archive destroyed without Close writes nothing more";
}

}  // namespace
