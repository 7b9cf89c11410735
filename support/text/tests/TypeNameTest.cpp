/*
 * Checks the names DemangledTypeName gives for standard, built-in and file-local types, one of
 * them reached through a base reference.
 */
#include "support/text/TypeName.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace {

struct LocalFault : std::logic_error {
  LocalFault() : std::logic_error("local") {}
};

TEST(DemangledTypeName, SpellsTypesAsTheSourceDoes) {
  EXPECT_EQ("std::runtime_error", DemangledTypeName(typeid(std::runtime_error("x"))));
  EXPECT_EQ("(anonymous namespace)::LocalFault", DemangledTypeName(typeid(LocalFault)));
  // The const reference keeps the temporary alive, so typeid still has an object to look at below.
  const std::exception& base = LocalFault();
  EXPECT_EQ("(anonymous namespace)::LocalFault", DemangledTypeName(typeid(base))) << "the dynamic type";
  EXPECT_EQ("int", DemangledTypeName(typeid(int)));
}

}  // namespace
