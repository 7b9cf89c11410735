// The primitives, strings and object header as bytes of the archive layout.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/serial/ISerializable.h"
#include "foundation/serial/ObjectHeader.h"
#include "testing/MemoryReader.h"
#include "testing/MemoryWriter.h"

namespace {

using ByteList = std::vector<uint8_t>;

// Has no data of its own; the header tests need it only as the object argument of WriteHeader and
// ReadHeader.
class Nothing : public serial::ISerializable {
 public:
  serial::Status Write(serial::IWriter&) const override { return serial::Status::Ok(); }
  serial::Status Read(serial::IReader&) override { return serial::Status::Ok(); }
};

TEST(ArchiveLayout, Primitives) {
  MemoryWriter writer;
  writer.WriteBool(true);
  writer.WriteBool(false);
  writer.WriteInt16(-2);
  writer.WriteUInt16(0x1234);
  // In two's complement this is 0xFFFE1E93, stored lowest byte first as 93 1E FE FF.
  writer.WriteInt32(-123245);
  writer.WriteUInt32(0xDEADBEEF);
  writer.WriteInt64(-1);
  writer.WriteUInt64(0x0102030405060708ULL);
  writer.WriteChar('A');
  writer.WriteUChar(0xFF);
  writer.WriteWChar(u'\u20AC');
  writer.WriteDouble(1.0);
  writer.WriteFloat(1.0f);
  const unsigned char raw[] = {9, 8, 7};
  writer.WriteBytes(raw, 3);
  // The values follow the order of the calls above with no padding or tags between them. The last
  // three bytes stand bare, as WriteBytes adds no length.
  const ByteList expected = {
      0x01, 0x00,                                      // bools
      0xFE, 0xFF, 0x34, 0x12,                          // 16-bit
      0x93, 0x1E, 0xFE, 0xFF, 0xEF, 0xBE, 0xAD, 0xDE,  // 32-bit
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // 64-bit
      0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,
      0x41, 0xFF,                                      // chars
      0xAC, 0x20,                                      // one UTF-16 unit
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F,  // IEEE double
      0x00, 0x00, 0x80, 0x3F,                          // IEEE float
      0x09, 0x08, 0x07};
  EXPECT_EQ(writer.Bytes(), expected);

  // Reads the hand-written bytes rather than the writer's output, so the reader is held to the
  // layout on its own.
  MemoryReader reader(expected);
  bool flag = false;
  int16_t i16 = 0;
  uint16_t u16 = 0;
  int32_t i32 = 0;
  uint32_t u32 = 0;
  int64_t i64 = 0;
  uint64_t u64 = 0;
  char c = 0;
  unsigned char uc = 0;
  char16_t unit = 0;
  double d = 0;
  float f = 0;
  unsigned char back[3] = {};
  // The two reads expect opposite values, so a read that returned true but left flag alone would
  // fail here.
  EXPECT_TRUE(reader.ReadBool(flag) && flag);
  EXPECT_TRUE(reader.ReadBool(flag) && !flag);
  // The chain stops at the first read that fails, which leaves the later variables at zero for the
  // checks below. The reads must keep the order of the writes, since the stream does not mark its
  // types.
  EXPECT_TRUE(reader.ReadInt16(i16) && reader.ReadUInt16(u16) && reader.ReadInt32(i32) &&
              reader.ReadUInt32(u32) && reader.ReadInt64(i64) && reader.ReadUInt64(u64) &&
              reader.ReadChar(c) && reader.ReadUChar(uc) && reader.ReadWChar(unit) &&
              reader.ReadDouble(d) && reader.ReadFloat(f) && reader.ReadBytes(back, 3));
  EXPECT_EQ(i16, -2);
  EXPECT_EQ(u16, 0x1234);
  EXPECT_EQ(i32, -123245);
  EXPECT_EQ(u32, 0xDEADBEEF);
  EXPECT_EQ(i64, -1);
  EXPECT_EQ(u64, 0x0102030405060708ULL);
  EXPECT_EQ(c, 'A');
  EXPECT_EQ(uc, 0xFF);
  EXPECT_EQ(unit, u'\u20AC');
  EXPECT_EQ(d, 1.0);
  EXPECT_EQ(f, 1.0f);
  EXPECT_EQ(back[2], 7);
  // The reads above have used up all 49 bytes, so even a single byte more must fail.
  EXPECT_FALSE(reader.ReadBool(flag)) << "nothing is left";
}

TEST(ArchiveLayout, AnyNonZeroByteReadsAsTrue) {
  // A reader that compared the byte with 1 would give false for 2.
  MemoryReader reader({0x02});
  bool flag = false;
  EXPECT_TRUE(reader.ReadBool(flag));
  EXPECT_TRUE(flag);
}

TEST(ArchiveLayout, NarrowStrings) {
  MemoryWriter writer;
  EXPECT_TRUE(writer.WriteString("abc"));
  EXPECT_TRUE(writer.WriteString(""));
  // The length is four bytes, lowest first, and no terminator follows the text. The empty string
  // is its zero length alone, so the two strings take 7 + 4 = 11 bytes.
  EXPECT_EQ(writer.Bytes(), (ByteList{0x03, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0, 0}));

  MemoryReader reader(writer.Bytes());
  std::string text = "stale";
  EXPECT_TRUE(reader.ReadString(text));
  EXPECT_EQ(text, "abc");
  EXPECT_TRUE(reader.ReadString(text));
  EXPECT_EQ(text, "");
}

TEST(ArchiveLayout, WideStringsCountUtf16Units) {
  MemoryWriter writer;
  // U+1F600 lies outside the 16-bit range and becomes the pair D83D DE00. The stored count is
  // therefore 4, for 'a', U+00E9 and two units, even where wchar_t has 32 bits and the string
  // holds three elements.
  const std::wstring text = L"a\u00E9\U0001F600";
  EXPECT_TRUE(writer.WriteWString(text));
  EXPECT_EQ(writer.Bytes(),
            (ByteList{0x04, 0, 0, 0, 'a', 0, 0xE9, 0x00, 0x3D, 0xD8, 0x00, 0xDE}));
  MemoryReader reader(writer.Bytes());
  std::wstring back;
  EXPECT_TRUE(reader.ReadWString(back));
  EXPECT_EQ(back, text);
  EXPECT_TRUE(reader.Errors().empty());
}

TEST(ArchiveLayout, NegativeLengthGivesAnEmptyStringAndConsumesTheLength) {
  // The four 0xFF bytes are the length -1. The reader must stop behind them at position 4 and
  // leave 'x' for the next read.
  MemoryReader reader({0xFF, 0xFF, 0xFF, 0xFF, 'x'});
  std::string text = "stale";
  EXPECT_TRUE(reader.ReadString(text));
  EXPECT_EQ(text, "");
  EXPECT_EQ(reader.Position(), 4u);
}

TEST(ArchiveLayout, TruncatedStringsFailAndAreReported) {
  // A length of two thousand million with three bytes behind it: fails at the end of the data.
  MemoryReader reader({0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b', 'c'});
  std::string text;
  EXPECT_FALSE(reader.ReadString(text));
  // Exactly one error, so the string read reports a failure once although it consists of a length
  // and the characters.
  ASSERT_EQ(reader.Errors().size(), 1u);
  EXPECT_EQ(reader.Errors()[0].GetCode(), serial::Status::kReadFailed);

  MemoryReader wide({0x01, 0, 0, 0, 0x00, 0xD8});  // a lone high surrogate
  std::wstring back = L"stale";
  // The count of 1 is matched by one whole unit, so the data is not too short. The read fails
  // because 0xD800 needs a low surrogate after it, and it must also clear the old text.
  EXPECT_FALSE(wide.ReadWString(back));
  EXPECT_EQ(back, L"");
  EXPECT_EQ(wide.Errors().size(), 1u);
}

TEST(ArchiveLayout, ObjectHeader) {
  const Nothing object;
  MemoryWriter writer;
  EXPECT_EQ(serial::WriteHeader(object, writer, 7), serial::Status::Ok());
  ByteList expected = {0x10, 0, 0, 0};
  // The tag is stored like a narrow string, as a length of 16 and its characters. With the
  // four-byte version behind it the header takes 4 + 16 + 4 = 24 bytes.
  expected.insert(expected.end(), serial::ObjectHeaderTag.begin(), serial::ObjectHeaderTag.end());
  expected.insert(expected.end(), {0x07, 0, 0, 0});
  EXPECT_EQ(writer.Bytes(), expected);
  EXPECT_EQ(writer.Bytes().size(), 24u);

  MemoryReader reader(writer.Bytes());
  int32_t version = 0;
  EXPECT_EQ(serial::ReadHeader(object, reader, version), serial::Status::Ok());
  EXPECT_EQ(version, 7);
}

TEST(ArchiveLayout, ForeignOrTruncatedHeaderIsMissing) {
  const Nothing object;
  // The first stream has the right length and differs only in letter case. The second has the full
  // tag but ends before the version, which must give the same status as a wrong tag.
  const std::vector<ByteList> streams = {
      {0x10, 0, 0, 0, 'd', 'o', 'r', 'v', 'a', 'n', 'e', '_', '_', 'v', 'e', 'r', 's', 'i', 'o',
       'n', 1, 0, 0, 0},                                                  // other case
      {0x10, 0, 0, 0, 'D', 'o', 'r', 'v', 'a', 'n', 'e', '_', '_', 'V', 'e', 'r', 's', 'i', 'o',
       'n'},                                                              // no version
      {0x00, 0, 0, 0, 1, 0, 0, 0},                                        // empty tag
      {},
  };
  for (const auto& bytes : streams) {
    MemoryReader reader(bytes);
    // Starts at a value that is neither -1 nor stored in the streams, so the check below proves
    // that ReadHeader sets it on failure.
    int32_t version = 5;
    EXPECT_EQ(serial::ReadHeader(object, reader, version).GetCode(),
              serial::Status::kHeaderMissing);
    EXPECT_EQ(version, -1);
  }
}

TEST(ArchiveLayout, HeaderWriteFailureWritesNoVersion) {
  const Nothing object;
  // Room for ten bytes takes the four of the length and six of the sixteen tag characters, so the
  // write fails inside the tag.
  MemoryWriter writer(10);
  EXPECT_EQ(serial::WriteHeader(object, writer, 1).GetCode(), serial::Status::kHeaderNotWritten);
  EXPECT_EQ(writer.Bytes().size(), 10u);
}

TEST(Status, Codes) {
  EXPECT_FALSE(serial::Status::Ok().IsError());
  serial::Status status(serial::Status::kNewerVersion);
  EXPECT_TRUE(status.IsError());
  // Assign copies the code, so an error can be turned back into success.
  status.Assign(serial::Status::Ok());
  EXPECT_EQ(status.GetCode(), 0u);
}

}  // namespace
