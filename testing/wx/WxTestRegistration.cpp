// Compiled into every window test program (see testing/wx/CMakeLists.txt).
#include "testing/wx/WxTestEnvironment.h"

namespace {
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new WxTestEnvironment);
}
