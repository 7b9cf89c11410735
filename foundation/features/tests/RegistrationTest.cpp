// Includes nothing of the switch: only its registration can make it known here.
#include <gtest/gtest.h>

#include "foundation/features/Feature.h"
#include "foundation/features/FeatureManager.h"

namespace {

TEST(FeatureRegistration, StaticSwitchesAreRegisteredWithoutAnyReference) {
  dbg::FeatureManager& manager = *dbg::FeatureManager::Instance();
  const dbg::Feature* feature = manager.Find("testTRIAL_SWITCH");
  ASSERT_NE(feature, nullptr);
  EXPECT_EQ(feature->GetDescription(), "A switch registered during start-up.");
  EXPECT_FALSE(manager.IsEnabled("testTRIAL_SWITCH"));
  manager.Enable("testTRIAL_SWITCH");
  EXPECT_TRUE(feature->IsEnabled());
}

}  // namespace
