/*
 * Checks object records both as exact bytes and as round trips through in-memory streams, with raw
 * and shared holders. RecordOf and RecordNamed make the bytes, ReadObject reads them into a
 * holder, and the tests then look at the holder, the bytes left over and the reported errors.
 * Where ownership matters, TestShape::Live is taken before the test makes its shapes, so the
 * difference at the end shows what was leaked or deleted.
 */
#include "foundation/serial/ObjectRecord.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/serial/tests/TestShapes.h"
#include "testing/MemoryReader.h"
#include "testing/MemoryWriter.h"

namespace {

using ByteList = std::vector<uint8_t>;

// Ends the pass on the first reported error, as the archive adapters do.
class ThrowingReader : public MemoryReader {
 public:
  using MemoryReader::MemoryReader;
  void OnError(const serial::Status&) override { throw std::runtime_error("read error"); }
};

ByteList RecordOf(const serial::ISerializable* object) {
  MemoryWriter writer;
  serial::WriteObject(writer, object);
  // EXPECT rather than ASSERT, because the fatal form returns without a value and does not compile
  // in a function that returns one.
  EXPECT_TRUE(writer.Errors().empty());
  return writer.Bytes();
}

TEST(ObjectRecord, EmptyHolderIsVersionAndFlagOnly) {
  EXPECT_EQ(RecordOf(nullptr), (ByteList{0x01, 0, 0, 0, 0x01}));
  const std::shared_ptr<TestShape> none;
  MemoryWriter writer;
  serial::WriteObject(writer, none);
  // Four bytes of version and one of flag, the same as for a null raw pointer, since the
  // shared_ptr overload passes on get().
  EXPECT_EQ(writer.Bytes().size(), 5u);
}

TEST(ObjectRecord, EmptyRecordLeavesTheHolderAlsoWithCreate) {
  const int live = TestShape::Live();
  auto* kept = new TestShape(3);
  TestShape* holder = kept;
  MemoryReader reader(RecordOf(nullptr));
  // ReadRecord returns on the empty flag before it calls replace, so even create = true does not
  // drop the old object.
  serial::ReadObject(reader, holder, true);
  EXPECT_EQ(holder, kept);
  EXPECT_EQ(holder->size, 3);
  EXPECT_EQ(reader.Remaining(), 0u);
  EXPECT_TRUE(reader.Errors().empty());
  delete holder;
  EXPECT_EQ(TestShape::Live(), live);
}

TEST(ObjectRecord, RecordLayout) {
  const TestShape shape(0x0102);
  using namespace std::string_literals;
  // The s suffix keeps the embedded zero bytes; a string built from a plain literal would end at
  // the first one. The size 0x0102 appears as 02 01 00 00, lowest byte first.
  const std::string expected =
      "\x01\0\0\0"s "\0"s "\x09\0\0\0TestShape"s            // version, not empty, name
      "\x10\0\0\0Dorvane__Version\x01\0\0\0"s "\x02\x01\0\0"s;  // the shape's own data
  EXPECT_EQ(RecordOf(&shape), ByteList(expected.begin(), expected.end()));
}

TEST(ObjectRecord, CreateMakesTheStoredClassAndDeletesTheOldObject) {
  const int live = TestShape::Live();
  const TestCircle circle(42);
  std::shared_ptr<TestShape> holder = std::make_shared<TestShape>(1);
  MemoryReader reader(RecordOf(&circle));
  serial::ReadObject(reader, holder, true);
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->GetType(), TestCircle::StaticType()) << "a derived class fits the holder";
  EXPECT_EQ(holder->size, 42);
  EXPECT_TRUE(reader.Errors().empty());
  holder.reset();
  // The holder's first shape was deleted by the read and the new circle by reset, which leaves the
  // one on the stack.
  EXPECT_EQ(TestShape::Live(), live + 1) << "only the local circle is left";
}

TEST(ObjectRecord, ReadInPlaceIgnoresTheStoredName) {
  const TestCircle circle(7);
  TestShape target;
  TestShape* holder = &target;
  MemoryReader reader(RecordOf(&circle));
  // Without create the name is read only to get past it, and no object is made. The data fits
  // because TestCircle inherits Write from TestShape, so both classes have the same layout.
  serial::ReadObject(reader, holder, false);
  EXPECT_EQ(holder, &target);
  EXPECT_EQ(target.size, 7);
  EXPECT_EQ(reader.Remaining(), 0u);
}

struct BadRecordCase {
  const char* what;
  ByteList record;
};

// Builds the record by hand, because WriteObject takes the name from the object and could not
// store an unknown or empty one.
ByteList RecordNamed(const std::string& name, const serial::ISerializable& body) {
  MemoryWriter writer;
  writer.WriteInt32(1);
  writer.WriteBool(false);
  writer.WriteString(name);
  body.Write(writer);
  return writer.Bytes();
}

TEST(ObjectRecord, UnreadableRecordsAreReportedAndLeaveTheHolderEmpty) {
  const int live = TestShape::Live();
  const TestLabel label;
  const TestShape shape(5);
  // The first two name registered classes, so an object is made and then refused by the cast to
  // TestCircle. The last two already fail in CreateByName.
  const std::vector<BadRecordCase> cases = {
      {"another class", RecordOf(&label)},
      {"a base of the holder's class", RecordOf(&shape)},
      {"an unknown name", RecordNamed("NoSuchType", shape)},
      {"an empty name", RecordNamed("", shape)},
  };
  for (const auto& c : cases) {
    TestCircle* holder = new TestCircle(9);
    MemoryReader reader(c.record);
    serial::ReadObject(reader, holder, true);
    EXPECT_EQ(holder, nullptr) << c.what;
    // One error per record: ReadRecord returns as soon as no object was created, so ReadRecordBody
    // does not report a second one.
    ASSERT_EQ(reader.Errors().size(), 1u) << c.what;
    EXPECT_EQ(reader.Errors()[0].GetCode(), serial::Status::kReadFailed) << c.what;
  }
  // The one extra is the local shape. The old circles went with replace(nullptr), and the shape
  // made for the second case was freed when the cast failed.
  EXPECT_EQ(TestShape::Live(), live + 1) << "old objects were deleted, nothing leaked";
}

TEST(ObjectRecord, ReadInPlaceIntoAnEmptyHolderIsReported) {
  const TestShape shape(5);
  TestShape* holder = nullptr;
  MemoryReader reader(RecordOf(&shape));
  serial::ReadObject(reader, holder, false);
  EXPECT_EQ(holder, nullptr);
  ASSERT_EQ(reader.Errors().size(), 1u);
  EXPECT_EQ(reader.Errors()[0].GetCode(), serial::Status::kReadFailed);
}

TEST(ObjectRecord, ObjectErrorStatusGoesToOnError) {
  const TestShape shape(5);
  ByteList record = RecordOf(&shape);
  // The record ends with a four-byte version and a four-byte size, so this is the low byte of the
  // version, changed from 1 to 2.
  record[record.size() - 8] = 2;  // the shape's version: newer than it reads
  TestShape* holder = nullptr;
  MemoryReader reader(record);
  serial::ReadObject(reader, holder, true);
  // An error status does not keep the new object out of the holder, so the test has to take it
  // over and free it.
  std::unique_ptr<TestShape> owned(holder);
  ASSERT_EQ(reader.Errors().size(), 1u);
  EXPECT_EQ(reader.Errors()[0].GetCode(), serial::Status::kNewerVersion);
}

TEST(ObjectRecord, AnExceptionReleasesTheCreatedObject) {
  const int live = TestShape::Live();
  const TestShape shape(5);
  ByteList record = RecordOf(&shape);
  // Two of the four size bytes remain, so the header still reads well and the failure comes inside
  // the object's own data.
  record.resize(record.size() - 2);  // the shape's size is cut short
  TestShape* holder = nullptr;
  ThrowingReader reader(record);
  EXPECT_THROW(serial::ReadObject(reader, holder, true), std::runtime_error);
  // The exception leaves ReadRecord before the second replace, while a local unique_ptr still owns
  // the new shape and deletes it.
  EXPECT_EQ(holder, nullptr);
  EXPECT_EQ(TestShape::Live(), live + 1);
}

TEST(ObjectRecord, VectorOfRecords) {
  const std::vector<std::shared_ptr<TestShape>> shapes = {
      std::make_shared<TestShape>(1), nullptr, std::make_shared<TestCircle>(2)};
  MemoryWriter writer;
  EXPECT_TRUE(serial::WriteObjectVector(writer, shapes));

  MemoryReader reader(writer.Bytes());
  int32_t count = 0;
  // ReadObject knows nothing of the count, so it has to be read before the first record.
  ASSERT_TRUE(reader.ReadInt32(count));
  ASSERT_EQ(count, 3);
  std::vector<std::shared_ptr<TestShape>> back(3);
  for (auto& holder : back) serial::ReadObject(reader, holder, true);
  EXPECT_EQ(back[0]->size, 1);
  // The null element was written as an empty record and keeps its place, so the circle still lands
  // at index 2.
  EXPECT_EQ(back[1], nullptr);
  EXPECT_EQ(back[2]->GetType(), TestCircle::StaticType());
  EXPECT_EQ(reader.Remaining(), 0u);
  EXPECT_TRUE(reader.Errors().empty());
}

TEST(ObjectRecord, FailedWritesAreReportedAndWritingGoesOn) {
  const TestShape shape(5);
  // The four bytes are used up by the record's version, so the flag is the first write to fail.
  MemoryWriter writer(4);
  serial::WriteObject(writer, &shape);
  EXPECT_EQ(writer.Bytes().size(), 4u);
  ASSERT_GE(writer.Errors().size(), 2u);
  EXPECT_EQ(writer.Errors()[0].GetCode(), serial::Status::kWriteFailed);
  // The shape returns its header status after trying to write its size, and WriteObject reports
  // that status once Write has returned.
  EXPECT_EQ(writer.Errors().back().GetCode(), serial::Status::kHeaderNotWritten)
      << "the object's own status comes last";
}

}  // namespace
