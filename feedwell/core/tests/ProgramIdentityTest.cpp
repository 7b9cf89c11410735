/*
 * Checks that the program's name, version and build date read the same while a DecimalCommaLocale
 * object is alive.
 */
#include "feedwell/core/ProgramIdentity.h"

#include <gtest/gtest.h>

#include "testing/DecimalCommaLocale.h"

namespace {

TEST(ProgramIdentity, TextsDoNotFollowTheDesktopLocale) {
  DecimalCommaLocale desktop;
  EXPECT_EQ(GetProgramDisplayName(), L"Dorvane Feedwell");
  EXPECT_EQ(GetVersionText(), L"3.03 (Build 208.12326.1475)");
  EXPECT_EQ(GetBuildDate(), L"Jun 15 2023");
}

}  // namespace
