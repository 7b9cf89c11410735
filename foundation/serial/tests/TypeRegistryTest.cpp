/*
 * Checks the type registry through lookups by name, the size and order of its list and the objects
 * it creates, and then the handler lists of the memory streams. The tests share one registry with
 * the static registrations, so they compare its size with a value taken at their own start.
 * Registrations made in a test are local objects, whose destructors take them out again before the
 * next test.
 */
#include "foundation/serial/TypeRegistry.h"

#include <memory>
#include <string>
#include <typeinfo>

#include <gtest/gtest.h>

#include "foundation/serial/tests/TestShapes.h"
#include "testing/MemoryReader.h"
#include "testing/MemoryWriter.h"

namespace {

// At namespace scope, so the descriptors outlive the local registrations that keep pointers to
// them.
const serial::TypeDescriptor kOther{"TestOther", serial::ISerializable::StaticType()};
const serial::TypeDescriptor kUnnamed{"", serial::ISerializable::StaticType()};

TEST(TypeRegistry, FindsRegisteredClassesByExactName) {
  const serial::TypeRegistration* shape = serial::FindTypeRegistration("TestShape");
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->GetTypeDescriptor(), TestShape::StaticType());
  EXPECT_EQ(serial::FindTypeRegistration("testshape"), nullptr);
  EXPECT_EQ(serial::FindTypeRegistration("TestShap"), nullptr);
  EXPECT_EQ(serial::FindTypeRegistration(""), nullptr);
  const std::string name = "TestShape";
  EXPECT_EQ(serial::FindTypeByName(&name), shape);
  EXPECT_EQ(serial::FindTypeByName(nullptr), nullptr);
}

TEST(TypeRegistry, SecondRegistrationOfANameIsNotAdded) {
  const serial::TypeRegistration* first = serial::FindTypeRegistration("TestShape");
  const size_t before = serial::GetTypeRegistry().size();
  {
    // Its factory is set, though it returns null, so the name already taken is the only reason it
    // is refused.
    const serial::TypeRegistration again(TestShape::StaticType(), [] { return nullptr; });
    EXPECT_EQ(serial::GetTypeRegistry().size(), before);
    EXPECT_EQ(serial::FindTypeRegistration("TestShape"), first);
  }
  // Its destructor has run by now. UnregisterType compares addresses, not names, so the first
  // registration stays although both share a name.
  EXPECT_EQ(serial::FindTypeRegistration("TestShape"), first) << "its end removes nothing";
}

TEST(TypeRegistry, RegistrationsWithoutFactoryOrNameAreNotAdded) {
  const size_t before = serial::GetTypeRegistry().size();
  // Each of the three lacks just one thing: the factory, the name or the type. A nullptr factory
  // becomes an empty std::function, which tests as false.
  const serial::TypeRegistration noFactory(&kOther, nullptr);
  const serial::TypeRegistration noName(&kUnnamed, [] { return new TestLabel(); });
  const serial::TypeRegistration noType(nullptr, [] { return new TestLabel(); });
  serial::RegisterType(nullptr);
  EXPECT_EQ(serial::GetTypeRegistry().size(), before);
  EXPECT_EQ(serial::FindTypeRegistration("TestOther"), nullptr);
}

TEST(TypeRegistry, UnregisterKeepsTheOrderOfTheOthers) {
  auto& registry = serial::GetTypeRegistry();
  const size_t before = registry.size();
  serial::TypeRegistration other(&kOther, [] { return new TestLabel(); });
  ASSERT_EQ(registry.size(), before + 1);
  EXPECT_EQ(registry.back(), &other);
  // A copy, since registry is a reference and changes with the call below. The removed entry was
  // the last one, so each remaining index must still match.
  const auto copy = registry;
  serial::UnregisterType(&other);
  EXPECT_EQ(registry.size(), before);
  for (size_t i = 0; i < registry.size(); ++i) EXPECT_EQ(registry[i], copy[i]);
  // An unregistered object can be added again by hand; its destructor removes it at the end of the
  // test.
  serial::RegisterType(&other);
  EXPECT_EQ(serial::FindTypeRegistration("TestOther"), &other);
}

TEST(TypeRegistry, CreateByName) {
  std::unique_ptr<serial::ISerializable> circle = serial::CreateByName("TestCircle");
  ASSERT_NE(circle, nullptr);
  EXPECT_EQ(circle->GetType(), TestCircle::StaticType());
  EXPECT_EQ(circle->GetType()->base, TestShape::StaticType());
  EXPECT_EQ(serial::CreateByName("ISerializable"), nullptr);
  EXPECT_EQ(serial::CreateByName("NoSuchType"), nullptr);
  EXPECT_EQ(serial::CreateByName(""), nullptr);
  // The root type is its own base, so a walk up the base pointers has to stop there and cannot
  // wait for null.
  EXPECT_EQ(serial::ISerializable::StaticType()->base, serial::ISerializable::StaticType());
}

TEST(Handlers, SecondRegistrationReplacesTheHandler) {
  MemoryWriter writer;
  writer.RegisterHandler(typeid(MemoryWriter), typeid(double), [](serial::IWriter&, const void*) {
    return false;
  });
  writer.RegisterHandler(typeid(MemoryWriter), typeid(int), [](serial::IWriter&, const void*) {
    return false;
  });
  writer.RegisterHandler(typeid(MemoryWriter), typeid(double), [](serial::IWriter&, const void*) {
    return true;
  });
  // Three registrations give two entries, because the third has the same pair of stream and value
  // type as the first.
  ASSERT_EQ(writer.Handlers().size(), 2u);
  EXPECT_EQ(*writer.Handlers()[0].value, typeid(double)) << "the entry keeps its place";
  const serial::WriteHandler* handler = writer.FindHandler(typeid(MemoryWriter), typeid(double));
  ASSERT_NE(handler, nullptr);
  const double value = 1;
  // The replaced handler returned false, so true proves that the later one is in use.
  EXPECT_TRUE((*handler)(writer, &value));
  // The stream type is part of the key, so a handler for double on the writer is not found for the
  // reader.
  EXPECT_EQ(writer.FindHandler(typeid(MemoryReader), typeid(double)), nullptr);

  MemoryReader reader({});
  reader.RegisterHandler(typeid(MemoryReader), typeid(double), [](serial::IReader&, void*) {
    return true;
  });
  reader.RegisterHandler(typeid(MemoryReader), typeid(double), [](serial::IReader&, void*) {
    return false;
  });
  ASSERT_EQ(reader.Handlers().size(), 1u);
  double target = 0;
  // The results are the other way round here: the first handler returned true, so false shows the
  // replacement.
  EXPECT_FALSE(reader.Handlers()[0].handler(reader, &target));
}

}  // namespace
