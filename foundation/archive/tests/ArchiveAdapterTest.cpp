// The serialisation writer and reader over archives: byte images, failures, both forms.
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include "foundation/archive/dxoCString.h"
#include "foundation/archive/utSerializeCArchiveReader.h"
#include "foundation/archive/utSerializeCArchiveWriter.h"
#include "foundation/geometry/geMatrix3.h"
#include "foundation/geometry/geMatrix4.h"
#include "foundation/serial/ObjectHeader.h"
#include "foundation/serial/ObjectRecord.h"
#include "foundation/uuid/utUuid.h"
#include "platform/archive/Archive.h"
#include "platform/archive/ArchiveException.h"
#include "platform/archive/FileException.h"
#include "testing/ArchiveCause.h"
#include "testing/ByteImage.h"
#include "testing/MemoryArchiveFile.h"
#include "testing/MemoryReader.h"
#include "testing/MemoryWriter.h"
#include "testing/TemporaryFolder.h"

namespace {

using platform::Archive;
using Cause = platform::ArchiveException::Cause;

// Returns the bytes stored by the given writes. The writer only borrows the archive, so this
// function closes it, and does so before taking the bytes, which the archive may hold back until
// then.
ByteImage Written(const std::function<void(serial::IWriter&)>& write) {
  MemoryArchiveFile file;
  Archive archive(file, Archive::Mode::Store);
  {
    utSerializeCArchiveWriter writer(&archive);
    write(writer);
  }
  archive.Close();
  return file.Bytes();
}

// Reads with a reader over a loading archive of the bytes; returns the bytes left unread.
size_t ReadLeaving(const ByteImage& bytes, const std::function<void(serial::IReader&)>& read) {
  MemoryArchiveFile file(bytes);
  Archive archive(file, Archive::Mode::Load);
  utSerializeCArchiveReader reader(&archive);
  read(reader);
  // A raw read past the end returns a smaller count and does not throw. More than 64 bytes left
  // over would still be reported as 64.
  uint8_t rest[64];
  return archive.Read(rest, sizeof rest);
}

// A fixed text stands for an action that ends normally, so a missing exception fails the
// comparison; exceptions of other types pass through.
std::wstring MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const dxoCString& e) {
    return e;
  }
  return L"no exception";
}

// Reads and writes nothing itself, so the bytes that appear for it come from the header code
// alone.
class Nothing : public serial::ISerializable {
 public:
  serial::Status Write(serial::IWriter&) const override { return serial::Status::Ok(); }
  serial::Status Read(serial::IReader&) override { return serial::Status::Ok(); }
};

// The archive writer and the memory writer must both give a hand-made byte image, which the
// archive reader then takes apart. Fixed bytes catch a layout change that writer and reader share,
// which a round trip would miss.
TEST(ArchiveAdapter, EveryPrimitiveInTheFrameworkLayout) {
  const auto writeAll = [](serial::IWriter& w) {
    const uint8_t raw[] = {9, 8, 7};
    w.WriteBytes(raw, 3);
    w.WriteInt64(-1);
    w.WriteUInt64(0x0102030405060708ULL);
    w.WriteUInt32(0xDEADBEEF);
    // -123245 is FFFE1E93 in two's complement, stored low byte first as 93 1E FE FF.
    w.WriteInt32(-123245);
    w.WriteUInt16(0x1234);
    w.WriteBool(true);
    w.WriteBool(false);
    w.WriteInt16(-2);
    // With a 32-bit wchar_t this text has three characters but takes four 16-bit units, because
    // 1F600 splits into D83D and DE00; the stored length counts units and is 4.
    w.WriteWString(std::wstring(L"a\u00E9") + static_cast<wchar_t>(0x1F600));
    w.WriteWChar(u'\u20AC');
    w.WriteString("abc");
    w.WriteString("");
    w.WriteChar('A');
    w.WriteUChar(0xFF);
    w.WriteDouble(1.0);
    w.WriteFloat(1.0f);
  };
  const ByteImage expected = {
      0x09, 0x08, 0x07,                                            // raw
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,              // int64
      0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,              // uint64
      0xEF, 0xBE, 0xAD, 0xDE, 0x93, 0x1E, 0xFE, 0xFF,              // 32-bit
      0x34, 0x12, 0x01, 0x00, 0xFE, 0xFF,                          // 16-bit, bools, 16-bit
      0x04, 0, 0, 0, 0x61, 0x00, 0xE9, 0x00, 0x3D, 0xD8, 0x00, 0xDE,  // UTF-16 units
      0xAC, 0x20,                                                  // one unit
      0x03, 0, 0, 0, 'a', 'b', 'c', 0x00, 0, 0, 0,                 // narrow strings
      0x41, 0xFF,                                                  // chars
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F,              // double
      0x00, 0x00, 0x80, 0x3F};                                     // float
  EXPECT_EQ(Written(writeAll), expected);
  MemoryWriter memory;
  writeAll(memory);
  EXPECT_EQ(memory.Bytes(), expected) << "the same layout as the framework's memory writer";

  // The reads must follow the order of the writes, since the image holds no type marks. Nothing
  // left over shows that together they took as many bytes as were written.
  EXPECT_EQ(ReadLeaving(expected, [](serial::IReader& r) {
              uint8_t raw[3];
              int64_t i64;
              uint64_t u64;
              uint32_t u32;
              int32_t i32;
              uint16_t u16;
              bool t, f;
              int16_t i16;
              std::wstring wide;
              char16_t unit;
              std::string narrow, empty = "old";
              char c;
              unsigned char uc;
              double d;
              float fl;
              EXPECT_TRUE(r.ReadBytes(raw, 3) && r.ReadInt64(i64) && r.ReadUInt64(u64) &&
                          r.ReadUInt32(u32) && r.ReadInt32(i32) && r.ReadUInt16(u16) &&
                          r.ReadBool(t) && r.ReadBool(f) && r.ReadInt16(i16) &&
                          r.ReadWString(wide) && r.ReadWChar(unit) && r.ReadString(narrow) &&
                          r.ReadString(empty) && r.ReadChar(c) && r.ReadUChar(uc) &&
                          r.ReadDouble(d) && r.ReadFloat(fl));
              EXPECT_EQ(raw[2], 7);
              EXPECT_EQ(u64, 0x0102030405060708ULL);
              EXPECT_EQ(i32, -123245);
              EXPECT_TRUE(t && !f);
              EXPECT_EQ(wide, std::wstring(L"a\u00E9") + static_cast<wchar_t>(0x1F600));
              EXPECT_EQ(unit, u'\u20AC');
              EXPECT_EQ(narrow, "abc");
              EXPECT_EQ(empty, "");
              EXPECT_EQ(uc, 0xFF);
              EXPECT_EQ(d, 1.0);
              EXPECT_EQ(fl, 1.0f);
            }),
            0u);
}

TEST(ArchiveAdapter, ReadingEdgeCases) {
  EXPECT_EQ(ReadLeaving({0x02, 0x01, 0x00}, [](serial::IReader& r) {
              bool value = false;
              r.ReadBool(value);
              EXPECT_TRUE(value) << "any non-zero byte";
            }),
            2u);
  // A negative length gives an empty string and consumes only the length.
  EXPECT_EQ(ReadLeaving({0xFF, 0xFF, 0xFF, 0xFF, 'x', 'y'}, [](serial::IReader& r) {
              std::string text = "old";
              EXPECT_TRUE(r.ReadString(text));
              EXPECT_EQ(text, "");
            }),
            2u);
  // FE FF FF FF is -2, so the same rule holds for wide strings: four of the five bytes go and the
  // x stays.
  EXPECT_EQ(ReadLeaving({0xFE, 0xFF, 0xFF, 0xFF, 'x'}, [](serial::IReader& r) {
              std::wstring text = L"old";
              EXPECT_TRUE(r.ReadWString(text));
              EXPECT_EQ(text, L"");
            }),
            1u);
}

// Three bytes are too few for each read: the integer and the raw read need 4, the double 8, and
// the string already 4 for its length, so it fails before any text.
TEST(ArchiveAdapter, EndOfFileInsideAValue) {
  const std::function<void(serial::IReader&)> reads[] = {
      [](serial::IReader& r) { int32_t v; r.ReadInt32(v); },
      [](serial::IReader& r) { double v; r.ReadDouble(v); },
      [](serial::IReader& r) { std::string v; r.ReadString(v); },
      [](serial::IReader& r) { uint8_t raw[4]; r.ReadBytes(raw, 4); },  // a short raw read too
  };
  for (const auto& read : reads) {
    EXPECT_EQ(ArchiveCauseOf([&] { ReadLeaving({0x05, 0x00, 0x00}, read); }), Cause::EndOfFile);
  }
}

TEST(ArchiveAdapter, ObjectHeaderAndIdentifierRecord) {
  const Nothing object;
  // The header is the tag with its length in front, 10 hex for 16 characters, and then the version
  // passed in, 7.
  EXPECT_EQ(Written([&](serial::IWriter& w) { serial::WriteHeader(object, w, 7); }),
            Concat({{0x10, 0, 0, 0}, BytesOf("Dorvane__Version"), {0x07, 0, 0, 0}}));
  const utUuid id("0123abcd-4567-89ab-cdef-0123456789ab");
  // The record puts the class name before the header and the identifier as text after it, 24 hex
  // for 36 characters. The sizes add up to 4 + 1 + 4 + 6 + 4 + 16 + 4 + 4 + 36 = 79.
  const ByteImage record = Written([&](serial::IWriter& w) { serial::WriteObject(w, &id); });
  EXPECT_EQ(record, Concat({{0x01, 0, 0, 0}, {0x00}, {0x06, 0, 0, 0}, BytesOf("utUuid"),
                            {0x10, 0, 0, 0}, BytesOf("Dorvane__Version"), {0x01, 0, 0, 0},
                            {0x24, 0, 0, 0}, BytesOf("0123abcd-4567-89ab-cdef-0123456789ab")}));
  EXPECT_EQ(record.size(), 79u);
  // The pointer comes back holding a new object that the caller has to delete. A failed ASSERT_NE
  // leaves the lambda before the null pointer is followed.
  ReadLeaving(record, [&](serial::IReader& r) {
    utUuid* back = nullptr;
    serial::ReadObject(r, back, true);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(*back, id);
    delete back;
  });
}

TEST(ArchiveAdapter, ReportedFailuresEndThePass) {
  EXPECT_EQ(MessageOf([] { Written([](serial::IWriter& w) { w.OnError(serial::Status(4)); }); }),
            L"Serialization Write Error");
  // A record of a class without registration cannot be read: the pass ends.
  const ByteImage unknown =
      Concat({{0x01, 0, 0, 0}, {0x00}, {0x07, 0, 0, 0}, BytesOf("Unknown"), {0, 0, 0, 0}});
  EXPECT_EQ(MessageOf([&] {
              ReadLeaving(unknown, [](serial::IReader& r) {
                utUuid* object = nullptr;
                serial::ReadObject(r, object, true);
              });
            }),
            L"Serialization Read Error");
  // A header that is not the tag.
  EXPECT_EQ(MessageOf([&] {
              // The class name is one that can be read, as the record test shows, so it is the
              // three-letter text in place of the 16-character tag that ends the pass.
              ReadLeaving(Concat({{0x01, 0, 0, 0}, {0x00}, {0x06, 0, 0, 0}, BytesOf("utUuid"),
                                  {0x03, 0, 0, 0}, BytesOf("abc"), {0, 0, 0, 0}}),
                          [](serial::IReader& r) {
                            utUuid* object = nullptr;
                            serial::ReadObject(r, object, true);
                          });
            }),
            L"Serialization Read Error");
}

// The constructors check only for null, so an adapter over an archive of the other direction can
// be built; the archive objects when the first value is moved.
TEST(ArchiveAdapter, WrongDirectionOnTheFirstPrimitive) {
  MemoryArchiveFile file({1, 2, 3, 4});
  Archive loading(file, Archive::Mode::Load);
  Archive storing(file, Archive::Mode::Store);
  utSerializeCArchiveWriter writer(&loading);
  utSerializeCArchiveReader reader(&storing);
  int32_t value = 0;
  EXPECT_EQ(ArchiveCauseOf([&] { writer.WriteInt32(1); }), Cause::ReadOnly);
  EXPECT_EQ(ArchiveCauseOf([&] { writer.WriteString("x"); }), Cause::ReadOnly);
  EXPECT_EQ(ArchiveCauseOf([&] { reader.ReadInt32(value); }), Cause::WriteOnly);
  EXPECT_EQ(ArchiveCauseOf([&] { reader.ReadBytes(&value, 4); }), Cause::WriteOnly);
  // The cast picks the constructor that takes an archive; a plain nullptr would fit the path
  // constructor equally well and not compile.
  EXPECT_THROW(utSerializeCArchiveWriter(static_cast<Archive*>(nullptr)), std::invalid_argument);
  EXPECT_THROW(utSerializeCArchiveReader(static_cast<Archive*>(nullptr)), std::invalid_argument);
}

// Caller and adapter take turns on one archive, which works only if the adapter holds back no
// bytes and leaves the archive open.
TEST(ArchiveAdapter, BorrowedArchiveStaysTheCallers) {
  MemoryArchiveFile file;
  Archive archive(file, Archive::Mode::Store);
  archive << int32_t{1};
  {
    utSerializeCArchiveWriter writer(&archive);
    EXPECT_EQ(writer.GetArchive(), &archive);
    writer.WriteInt32(2);
    writer.Close();
  }
  EXPECT_TRUE(file.Bytes().empty()) << "neither flushed nor closed by the writer";
  archive << int32_t{3};
  archive.Close();
  EXPECT_EQ(file.Bytes(), Concat({LittleEndian(1, 4), LittleEndian(2, 4), LittleEndian(3, 4)}));

  MemoryArchiveFile input(file.Bytes());
  Archive load(input, Archive::Mode::Load);
  int32_t first = 0, second = 0, third = 0;
  load >> first;
  {
    // The reader takes exactly four bytes, so the caller's next value is the third: 1 + 2 + 3
    // gives 6.
    utSerializeCArchiveReader reader(&load);
    reader.ReadInt32(second);
  }
  load >> third;
  EXPECT_EQ(first + second + third, 6);
}

// A handler refuses with false when the value is null, the adapter is of another class or the
// archive runs the wrong way; running out of data throws instead.
TEST(ArchiveAdapter, MatrixHandlers) {
  const geMatrix3 m3({1, 2, 3}, {4, 5, 6}, {7, 8, 9});
  geMatrix4 m4;
  for (int i = 0; i < 4; ++i) m4.Row(i) = geVector4(i, i + 0.5, -i, 100.0 * i);
  MemoryArchiveFile file;
  Archive archive(file, Archive::Mode::Store);
  {
    utSerializeCArchiveWriter writer(&archive);
    const serial::WriteHandler* write3 =
        writer.FindHandler(typeid(utSerializeCArchiveWriter), typeid(geMatrix3));
    const serial::WriteHandler* write4 =
        writer.FindHandler(typeid(utSerializeCArchiveWriter), typeid(geMatrix4));
    ASSERT_TRUE(write3 && write4);
    EXPECT_FALSE((*write3)(writer, nullptr));
    MemoryWriter other;
    EXPECT_FALSE((*write3)(other, &m3)) << "only for this writer class";
    EXPECT_TRUE((*write3)(writer, &m3));
    EXPECT_TRUE((*write4)(writer, &m4));
  }
  archive.Close();
  // 9 and 16 doubles of 8 bytes each, with nothing before, between or after them.
  ASSERT_EQ(file.Bytes().size(), 72u + 128u);
  ByteImage first;
  for (int i = 1; i <= 9; ++i) {
    const double d = i;
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    const ByteImage element = LittleEndian(bits, 8);
    first.insert(first.end(), element.begin(), element.end());
  }
  EXPECT_EQ(ByteImage(file.Bytes().begin(), file.Bytes().begin() + 72), first) << "rows in order";

  MemoryArchiveFile input(file.Bytes());
  Archive load(input, Archive::Mode::Load);
  utSerializeCArchiveReader reader(&load);
  const serial::ReadHandler* read3 =
      reader.FindHandler(typeid(utSerializeCArchiveReader), typeid(geMatrix3));
  const serial::ReadHandler* read4 =
      reader.FindHandler(typeid(utSerializeCArchiveReader), typeid(geMatrix4));
  ASSERT_TRUE(read3 && read4);
  geMatrix3 back3;
  geMatrix4 back4;
  // These two refusals must leave the archive where it is, as the reads after them start at the
  // first matrix.
  EXPECT_FALSE((*read3)(reader, nullptr));
  MemoryReader otherReader({});
  EXPECT_FALSE((*read3)(otherReader, &back3));
  EXPECT_TRUE((*read3)(reader, &back3));
  EXPECT_TRUE((*read4)(reader, &back4));
  EXPECT_EQ(back3, m3);
  EXPECT_EQ(back4, m4);
  // All 200 bytes are used up by now, so the first double of another matrix already finds the end.
  EXPECT_EQ(ArchiveCauseOf([&] { (*read3)(reader, &back3); }), Cause::EndOfFile);

  // A writer over a loading archive, a reader over a storing one: the handlers decline.
  utSerializeCArchiveWriter wrongWriter(&load);
  EXPECT_FALSE((*wrongWriter.FindHandler(typeid(utSerializeCArchiveWriter),
                                         typeid(geMatrix3)))(wrongWriter, &m3));
  Archive storing(file, Archive::Mode::Store);
  utSerializeCArchiveReader wrongReader(&storing);
  EXPECT_FALSE((*wrongReader.FindHandler(typeid(utSerializeCArchiveReader),
                                         typeid(geMatrix3)))(wrongReader, &back3));
}

// Fixture for the path forms of both adapters. Counting the folder's entries lets a test see
// whether a temporary file was left beside the target.
class ArchiveAdapterFile : public ::testing::Test {
 protected:
  std::wstring PathOf(const std::string& name) const {
    const std::string path = (folder_.Path() / name).string();
    return std::wstring(path.begin(), path.end());
  }
  size_t EntryCount() const {
    size_t count = 0;
    for (boost::filesystem::directory_iterator it(folder_.Path()), end; it != end; ++it) ++count;
    return count;
  }

  TemporaryFolder folder_;
};

TEST_F(ArchiveAdapterFile, RoundTripAcrossTheBufferEdge) {
  const std::wstring path = PathOf("values.bin");
  {
    utSerializeCArchiveWriter writer(path.c_str());
    // The filler stops three bytes short of the archive's buffer size, so the double after it has
    // three bytes before the edge and five beyond. Writer and reader each have to carry a value
    // across.
    const ByteImage filler(platform::Archive::kDefaultBufferSize - 3, 0x5A);
    writer.WriteBytes(filler.data(), static_cast<uint32_t>(filler.size()));
    writer.WriteDouble(-2.75);
    writer.WriteString("after the edge");
    EXPECT_FALSE(boost::filesystem::exists(folder_.Path() / "values.bin"))
        << "only a temporary file beside it until the pass is finished";
  }
  // The writer's destructor has finished the pass by now: the temporary file has become the
  // target, and no second entry remains.
  EXPECT_EQ(EntryCount(), 1u);
  utSerializeCArchiveReader reader(path.c_str());
  ByteImage filler(platform::Archive::kDefaultBufferSize - 3);
  double d = 0;
  std::string text;
  EXPECT_TRUE(reader.ReadBytes(filler.data(), static_cast<uint32_t>(filler.size())));
  EXPECT_TRUE(reader.ReadDouble(d) && reader.ReadString(text));
  EXPECT_EQ(d, -2.75);
  EXPECT_EQ(text, "after the edge");
  EXPECT_EQ(filler.back(), 0x5A);
}

TEST_F(ArchiveAdapterFile, AFailedPassLeavesTheOldFile) {
  const std::wstring path = PathOf("document.bin");
  folder_.WriteFile("document.bin", "old document");
  // OnError throws out of the block, so the writer is destroyed while the exception unwinds and
  // its destructor leaves without committing.
  EXPECT_THROW(
      {
        utSerializeCArchiveWriter writer(path.c_str());
        writer.WriteInt32(5);
        writer.OnError(serial::Status(4));
      },
      dxoCString);
  EXPECT_EQ(TemporaryFolder::ReadFile(folder_.Path() / "document.bin"), "old document");
  EXPECT_EQ(EntryCount(), 1u) << "no temporary file left behind";

  // A failure the caller caught half-way also keeps the pass from replacing the file.
  {
    utSerializeCArchiveWriter writer(path.c_str());
    writer.WriteInt32(5);
    // Once the exception is caught nothing is unwinding any more, so only the writer's own failure
    // flag still knows of it.
    try {
      writer.OnError(serial::Status(4));
    } catch (const dxoCString&) {
    }
    // Later writes are still accepted; the flag is looked at when the pass is to be finished,
    // where Close throws instead of committing.
    writer.WriteInt32(6);
    EXPECT_THROW(writer.Close(), dxoCString);
  }
  // The failed Close has marked the writer closed, so its destructor does not try a second time.
  EXPECT_EQ(TemporaryFolder::ReadFile(folder_.Path() / "document.bin"), "old document");
  EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(ArchiveAdapterFile, CloseReportsAFileThatCannotBePutInPlace) {
  boost::filesystem::create_directory(folder_.Path() / "gone");
  const std::wstring path = PathOf("gone/data.bin");
  {
    utSerializeCArchiveWriter writer(path.c_str());
    writer.WriteInt32(1);
    // Removed only after the file is open, so that construction and writing succeed and the
    // failure falls to the finishing step.
    boost::filesystem::remove_all(folder_.Path() / "gone");
    EXPECT_THROW(writer.Close(), platform::FileException);
  }
  boost::filesystem::create_directory(folder_.Path() / "gone");
  {
    utSerializeCArchiveWriter writer(path.c_str());
    writer.WriteInt32(1);
    boost::filesystem::remove_all(folder_.Path() / "gone");
  }  // the destructor logs and does not throw
  EXPECT_FALSE(boost::filesystem::exists(folder_.Path() / "gone"));
}

// The reader needs an existing file; the writer needs only the folder of its target, which is
// missing here too.
TEST_F(ArchiveAdapterFile, FilesThatCannotBeOpened) {
  EXPECT_THROW(utSerializeCArchiveReader(PathOf("missing.bin").c_str()), platform::FileException);
  EXPECT_THROW(utSerializeCArchiveWriter(PathOf("missing/x.bin").c_str()),
               platform::FileException);
  EXPECT_EQ(EntryCount(), 0u);
}

}  // namespace
