// Objects by class: the class record, back references, the long index form, and what loading
// refuses.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/archive/Archive.h"
#include "platform/archive/ArchiveException.h"
#include "platform/archive/RuntimeClass.h"
#include "platform/archive/tests/ArchiveTestClasses.h"
#include "testing/ByteImage.h"
#include "testing/MemoryArchiveFile.h"

namespace {

using platform::Archive;
using Cause = platform::ArchiveException::Cause;

// Going through uint32_t keeps the two's complement bits, which also lets the long tags with their
// top bit set be written by this helper.
ByteImage Int32(int32_t v) { return LittleEndian(static_cast<uint32_t>(v), 4); }

// The record is the tag 0xFFFF, the schema, the name's length and then the name without a
// terminator. For TestPoint with schema 2 that is FF FF 02 00 09 00 and nine letters.
ByteImage NewClass(const std::string& name, uint16_t schema) {
  return Concat(
      {{0xFF, 0xFF}, LittleEndian(schema, 2), LittleEndian(name.size(), 2), BytesOf(name)});
}

const ByteImage kPointClass = NewClass("TestPoint", 2);

// An object that loads against expectation is freed and recorded as a failure. The Generic
// returned then matches none of the expected causes, so the caller's check also reports which case
// it was.
Cause LoadCause(const ByteImage& bytes, const platform::RuntimeClass* requested = nullptr) {
  MemoryArchiveFile file(bytes);
  Archive archive(file, Archive::Mode::Load);
  try {
    std::unique_ptr<platform::ArchiveObject> object(archive.ReadObject(requested));
    ADD_FAILURE() << "loaded";
  } catch (const platform::ArchiveException& e) {
    return e.GetCause();
  }
  return Cause::Generic;
}

// Classes and objects draw their indices from one count that starts at 1, so the class is 1, a is
// 2 and b is 3. A class reference has the top bit set, 0x8001 for class 1; an object reference is
// the plain index, and 0 stands for null.
TEST(ArchiveObjects, ClassRecordThenClassAndObjectReferences) {
  const TestPoint a(1, 2);
  const TestPoint b(3, 4);
  MemoryArchiveFile file;
  Archive store(file, Archive::Mode::Store);
  // Objects are recognised by address. The second &a is written as a reference alone, without its
  // data.
  store << &a << &b << &a;
  store.WriteObject(nullptr);
  store.Close();
  const ByteImage expected = Concat({kPointClass, Int32(1), Int32(2),  // class 1, object 2
                                 {0x01, 0x80}, Int32(3), Int32(4),  // class 1 again, object 3
                                 {0x02, 0x00},                      // object 2 again
                                 {0x00, 0x00}});                    // null
  ASSERT_EQ(file.Bytes(), expected);

  MemoryArchiveFile input(expected);
  Archive load(input, Archive::Mode::Load);
  TestPoint* first = nullptr;
  TestPoint* second = nullptr;
  TestPoint* again = nullptr;
  // The pointer starts out non-null, so the test sees whether the null tag really overwrites it.
  TestPoint sentinel;
  TestPoint* none = &sentinel;
  load >> first >> second >> again >> none;
  // The third pointer gets no owner, because it is the same object as the first and a second owner
  // would delete it twice. Ownership is taken before the assertion, which returns from the test
  // when it fails.
  const std::unique_ptr<TestPoint> ownFirst(first), ownSecond(second);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->x, 1);
  EXPECT_EQ(first->y, 2);
  EXPECT_EQ(second->x, 3);
  EXPECT_EQ(again, first) << "a back reference is the object loaded before";
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(input.Position(), expected.size());
}

TEST(ArchiveObjects, AnOwnedObjectIsNeverReferredToAgain) {
  // Object 2, then a back reference to it: the second read would give the object another holder.
  const ByteImage bytes = Concat({kPointClass, Int32(1), Int32(2), {0x02, 0x00}, {0x00, 0x00}});
  const struct {
    const char* name;
    bool ownedFirst;
    bool ownedSecond;
    bool refused;
  } cases[] = {
      {"shared, then shared", false, false, false},
      {"shared, then owned", false, true, true},
      {"owned, then shared", true, false, true},
      {"owned, then owned", true, true, true},
  };
  // The bytes are the same in every case; only the way of reading differs. A repeat is accepted
  // only when both reads are shared, since an owner may delete its object while another holder
  // still points to it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryArchiveFile file(bytes);
    Archive load(file, Archive::Mode::Load);
    const auto read = [&](bool owned) {
      return owned ? load.ReadOwnedObjectAs<TestPoint>() : load.ReadObjectAs<TestPoint>();
    };
    const std::unique_ptr<TestPoint> first(read(c.ownedFirst));
    ASSERT_TRUE(first);
    if (c.refused) {
      try {
        // The result is dropped because the call has to throw. A pointer returned here would be
        // the object that the first holder already owns.
        read(c.ownedSecond);
        ADD_FAILURE() << "a second holder was given the object";
      } catch (const platform::ArchiveException& e) {
        EXPECT_EQ(e.GetCause(), Cause::BadIndex);
      }
    } else {
      // The shared repeat is only compared, so the first pointer stays the sole owner.
      EXPECT_EQ(read(c.ownedSecond), first.get());
    }
  }
  // Null refers to no object, so an owned read accepts it.
  MemoryArchiveFile file(Concat({{0x00, 0x00}}));
  Archive load(file, Archive::Mode::Load);
  EXPECT_EQ(load.ReadOwnedObjectAs<TestPoint>(), nullptr) << "the null tag is no back reference";
}

// Both circles point to one centre, and loading must rebuild that sharing, not make two equal
// points.
TEST(ArchiveObjects, DerivedClassesAndSharedMembers) {
  TestPoint centre(5, 6);
  TestCircle one;
  one.radius = 1.5;
  one.centre = &centre;
  TestCircle two;
  two.radius = 2.5;
  two.centre = &centre;
  MemoryArchiveFile file;
  Archive store(file, Archive::Mode::Store);
  store << &one << &two;
  store.Close();

  MemoryArchiveFile input(file.Bytes());
  Archive load(input, Archive::Mode::Load);
  // Asking for the base class accepts the circle, because the check follows the chain of base
  // records from the stored class.
  const std::unique_ptr<TestShape> first(load.ReadObjectAs<TestShape>());
  const std::unique_ptr<TestShape> second(load.ReadObjectAs<TestShape>());
  auto* c1 = dynamic_cast<TestCircle*>(first.get());
  auto* c2 = dynamic_cast<TestCircle*>(second.get());
  ASSERT_TRUE(c1 && c2);
  // TestCircle does not delete its centre, so the test takes ownership, and only once, although
  // both circles point to it.
  const std::unique_ptr<TestPoint> sharedCentre(c1->centre);
  EXPECT_EQ(c1->radius, 1.5);
  EXPECT_EQ(c2->radius, 2.5);
  EXPECT_EQ(c2->centre, c1->centre);
  EXPECT_EQ(c1->centre->y, 6);
  EXPECT_TRUE(first->IsKindOf(TestShape::StaticRuntimeClass()));
  EXPECT_TRUE(first->IsKindOf(platform::ArchiveObject::StaticRuntimeClass()));
  EXPECT_FALSE(first->IsKindOf(TestPoint::StaticRuntimeClass()));
}

// The word 0x7FFF announces a 32-bit index, so an index of exactly 0x7FFF cannot be written as a
// word itself. In the long form the class bit moves to the top of the 32 bits, which turns class
// 0x8001 into 0x80008001.
TEST(ArchiveObjects, IndicesFrom0x7FFFTakeTheLongForm) {
  // Class 1, objects 2 .. 0x8000: the last ones and the next class need the 32-bit form.
  const size_t count = 0x7FFF;
  // The vector gets its full size at once and never grows, because the archive knows the points by
  // address. With the class at index 1, points[i] has index i + 2.
  std::vector<TestPoint> points(count);
  for (size_t i = 0; i < count; ++i) points[i].x = static_cast<int32_t>(i);
  TestCircle circle;
  circle.radius = 9;
  circle.centre = &points[0];
  TestCircle circle2;
  circle2.centre = &points.back();
  MemoryArchiveFile file;
  Archive store(file, Archive::Mode::Store);
  for (const TestPoint& p : points) store << &p;
  // points[0x7FFC] is object 0x7FFE, the last that fits a word, and points[0x7FFD] is object
  // 0x7FFF, the first in the long form. The last point is object 0x8000, so the circle's class
  // becomes 0x8001.
  store << &points[0x7FFC] << &points[0x7FFD] << &circle << &circle2;
  store.Close();
  const ByteImage circleClass = NewClass("TestCircle", 1);
  const ByteImage expected = Concat({
      {0xFE, 0x7F},                              // object 0x7FFE: still a word
      {0xFF, 0x7F}, Int32(0x7FFF),               // object 0x7FFF: the long form
      circleClass,                               // class 0x8001
      {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x22, 0x40}, {0x02, 0x00},  // radius 9, object 2
      {0xFF, 0x7F}, Int32(static_cast<int32_t>(0x80008001)),  // class 0x8001 again
      {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0xFF, 0x7F}, Int32(0x8000)});
  const ByteImage& all = file.Bytes();
  // Only the end of the file is compared. This check keeps the subtraction below from reaching
  // before the start of the bytes.
  ASSERT_GE(all.size(), expected.size());
  EXPECT_EQ(ByteImage(all.end() - static_cast<std::ptrdiff_t>(expected.size()), all.end()),
            expected);

  MemoryArchiveFile input(file.Bytes());
  Archive load(input, Archive::Mode::Load);
  std::vector<std::unique_ptr<TestPoint>> loaded;
  for (size_t i = 0; i < count; ++i) loaded.emplace_back(load.ReadObjectAs<TestPoint>());
  // Each x holds its position in the vector, so the last of the 0x7FFF points has 0x7FFE.
  EXPECT_EQ(loaded.back()->x, 0x7FFE);
  // References are compared as raw pointers, since the loaded vector already owns these points.
  EXPECT_EQ(load.ReadObjectAs<TestPoint>(), loaded[0x7FFC].get());
  EXPECT_EQ(load.ReadObjectAs<TestPoint>(), loaded[0x7FFD].get());
  const std::unique_ptr<TestCircle> c1(load.ReadObjectAs<TestCircle>());
  const std::unique_ptr<TestCircle> c2(load.ReadObjectAs<TestCircle>());
  EXPECT_EQ(c1->centre, loaded[0].get());
  EXPECT_EQ(c2->centre, loaded.back().get());
}

// Each case damages one thing, so its cause shows which check answered. Schema 3 is refused
// because the registered TestPoint has 2, and TestShape is found by name but has no factory. The
// class name cut short promises nine letters and supplies two.
TEST(ArchiveObjects, LoadingRefusesWhatItCannotTrust) {
  const ByteImage point = Concat({kPointClass, Int32(1), Int32(2)});
  struct Case {
    const char* what;
    ByteImage bytes;
    const platform::RuntimeClass* requested;
    Cause cause;
  };
  const std::vector<Case> cases = {
      {"unregistered class", Concat({NewClass("NoSuchClass", 1), Int32(0)}), nullptr,
       Cause::BadClass},
      {"abstract class", NewClass("TestShape", 1), nullptr, Cause::BadClass},
      {"other schema", Concat({NewClass("TestPoint", 3), Int32(1), Int32(2)}), nullptr,
       Cause::BadSchema},
      {"name of 64 characters", NewClass(std::string(64, 'n'), 1), nullptr, Cause::BadClass},
      {"another class than asked for", point, TestShape::StaticRuntimeClass(), Cause::BadClass},
      {"object index never loaded", {0x05, 0x00}, nullptr, Cause::BadIndex},
      {"class index never loaded", {0x05, 0x80}, nullptr, Cause::BadIndex},
      {"class index 0", {0x00, 0x80}, nullptr, Cause::BadIndex},
      {"long index never loaded", Concat({{0xFF, 0x7F}, Int32(0x9000)}), nullptr, Cause::BadIndex},
      {"class name cut short", Concat({{0xFF, 0xFF, 0x02, 0x00, 0x09, 0x00}, BytesOf("Te")}), nullptr,
       Cause::EndOfFile},
      {"object data cut short", Concat({kPointClass, Int32(1)}), nullptr, Cause::EndOfFile},
      {"tag cut short", {0xFF}, nullptr, Cause::EndOfFile},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LoadCause(c.bytes, c.requested), c.cause) << c.what;
  }

  // A reference to the class entry, not an object; and a back reference of the wrong class.
  MemoryArchiveFile file(Concat({point, {0x01, 0x00}, {0x02, 0x00}}));
  // The same archive goes on after a refusal. The tag 01 00 is consumed by the read that fails, so
  // the next read starts at 02 00.
  Archive load(file, Archive::Mode::Load);
  // The point must stay alive here, because the last read refers back to it as object 2.
  const std::unique_ptr<platform::ArchiveObject> first(load.ReadObject(nullptr));
  try {
    load.ReadObject(nullptr);
    ADD_FAILURE() << "index 1 is a class";
  } catch (const platform::ArchiveException& e) {
    EXPECT_EQ(e.GetCause(), Cause::BadIndex);
  }
  try {
    // Object 2 exists, so the index is good; the requested class is checked for back references as
    // well as for new objects.
    load.ReadObject(TestCircle::StaticRuntimeClass());
    ADD_FAILURE() << "object 2 is a point";
  } catch (const platform::ArchiveException& e) {
    EXPECT_EQ(e.GetCause(), Cause::BadClass);
  }
}

TEST(ArchiveObjects, StoringRefusesClassesThatCannotBeReadBack) {
  class Unregistered : public TestPoint {
   public:
    const platform::RuntimeClass* GetRuntimeClass() const override { return &runtimeClass; }
    // This record has a name, a base and a factory, and lacks only an entry in the registry, so a
    // reader could not find it by name.
    platform::RuntimeClass runtimeClass{"Unregistered", 1, TestPoint::StaticRuntimeClass(),
                                        &platform::NewArchiveObject<TestPoint>};
  };
  class Unnamed : public TestPoint {
   public:
    // This object reports the root record of ArchiveObject as its class, which would not tell a
    // reader to create an Unnamed.
    const platform::RuntimeClass* GetRuntimeClass() const override {
      return platform::ArchiveObject::StaticRuntimeClass();
    }
  };
  const Unregistered unregistered;
  const Unnamed root;
  for (const platform::ArchiveObject* object :
       std::initializer_list<const platform::ArchiveObject*>{&unregistered, &root}) {
    MemoryArchiveFile file;
    Archive store(file, Archive::Mode::Store);
    try {
      store.WriteObject(object);
      ADD_FAILURE() << "stored";
    } catch (const platform::ArchiveException& e) {
      EXPECT_EQ(e.GetCause(), Cause::BadClass);
    }
    // Close would write out a tag or class record left in the buffer, so the empty file shows that
    // the class is refused before any byte is stored.
    store.Close();
    EXPECT_TRUE(file.Bytes().empty());
  }
}

// Loading the outer object reads the inner point, deletes it and throws. The archive has by then
// given that point an index, which must stop working, or the reference that follows would return a
// dangling pointer.
TEST(ArchiveObjects, AnObjectThatFailsToLoadIsReleasedAndNotReferencedAgain) {
  TestPoint inner(7, 8);
  TestFailingLoad failing;
  failing.point = &inner;
  MemoryArchiveFile file;
  Archive store(file, Archive::Mode::Store);
  store << &failing << &inner;  // the second is a back reference to the inner point
  store.Close();

  MemoryArchiveFile input(file.Bytes());
  Archive load(input, Archive::Mode::Load);
  // The error from Serialize arrives with its own type and is not turned into an archive
  // exception.
  EXPECT_THROW(load.ReadObject(nullptr), std::runtime_error);
  try {
    load.ReadObject(nullptr);
    ADD_FAILURE() << "the inner point went with the failed object";
  } catch (const platform::ArchiveException& e) {
    EXPECT_EQ(e.GetCause(), Cause::BadIndex);
  }
}

TEST(RuntimeClassRegistry, FirstRegistrationOfANameKeepsIt) {
  EXPECT_EQ(platform::FindRuntimeClass("TestPoint"), TestPoint::StaticRuntimeClass());
  // Names are matched exactly, including case.
  EXPECT_EQ(platform::FindRuntimeClass("testpoint"), nullptr);
  EXPECT_EQ(platform::FindRuntimeClass(""), nullptr);
  const platform::RuntimeClass other("TestPoint", 9, nullptr, nullptr);
  {
    // This registration is turned away because the name is taken. Its destructor must leave the
    // first entry alone, which the lookup after the block checks.
    const platform::RuntimeClassRegistration second(&other);
    EXPECT_EQ(platform::FindRuntimeClass("TestPoint"), TestPoint::StaticRuntimeClass());
  }
  EXPECT_EQ(platform::FindRuntimeClass("TestPoint"), TestPoint::StaticRuntimeClass());
  // The record is declared outside the block so that it outlives its registration, as the registry
  // keeps only a pointer to it.
  const platform::RuntimeClass extra("TestExtra", 1, nullptr, nullptr);
  {
    const platform::RuntimeClassRegistration registration(&extra);
    EXPECT_EQ(platform::FindRuntimeClass("TestExtra"), &extra);
  }
  EXPECT_EQ(platform::FindRuntimeClass("TestExtra"), nullptr);
}

}  // namespace
