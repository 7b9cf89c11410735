// The program carries the material model whole: its classes register themselves in static
// initialisers that nothing in the dialog names, so a plain static link would drop them.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

TEST(QuilletLink, TheProgramHoldsTheMaterialModelsRegistrations) {
  std::ifstream program(QUILLET_PROGRAM, std::ios::binary);
  ASSERT_TRUE(program) << QUILLET_PROGRAM;
  const std::string bytes{std::istreambuf_iterator<char>(program), std::istreambuf_iterator<char>()};
  for (const char* name : {"mcMaterialBlock", "mcMaterialSideData", "mcUSE_LIMIT_PLANE"}) {
    EXPECT_NE(bytes.find(name), std::string::npos) << name;
  }
}
