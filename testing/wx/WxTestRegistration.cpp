// Compiled into every window test program (see testing/wx/CMakeLists.txt); a program may set
// FEEDWELL_TEST_SCREEN to test on a screen of another size.
#include "testing/wx/WxTestEnvironment.h"

#ifndef FEEDWELL_TEST_SCREEN
#define FEEDWELL_TEST_SCREEN "1600x1200x24"
#endif

namespace {
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new WxTestEnvironment(FEEDWELL_TEST_SCREEN));
}
