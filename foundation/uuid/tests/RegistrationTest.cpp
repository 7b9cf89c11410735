// Includes nothing of the identifier class: only its registration can make it known here.
#include <memory>

#include <gtest/gtest.h>

#include "foundation/serial/ISerializable.h"
#include "foundation/serial/TypeRegistry.h"

namespace {

// Lookup and creation go by the string alone, so they succeed only if the code registering the
// type was linked in and its static initialization ran.
TEST(UuidRegistration, FoundByNameWithoutAnyReference) {
  const serial::TypeRegistration* registration = serial::FindTypeRegistration("utUuid");
  ASSERT_NE(registration, nullptr);
  std::unique_ptr<serial::ISerializable> object = serial::CreateByName("utUuid");
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->GetType()->name, "utUuid");
  EXPECT_EQ(object->GetType()->base, serial::ISerializable::StaticType());
}

// A registered name need not be creatable: callers of CreateByName must expect null even for a
// known name.
TEST(UuidRegistration, RootTypeIsRegisteredButNeverCreated) {
  EXPECT_NE(serial::FindTypeRegistration("ISerializable"), nullptr);
  EXPECT_EQ(serial::CreateByName("ISerializable"), nullptr);
}

}  // namespace
