/*
 * Sets a flag in the shared FeatureManager; the destructor writes 0 instead of the value found
 * before, so instances must not be nested.
 */
#pragma once
// Switches "mcUSE_LIMIT_PLANE" on for its lifetime.

#include "foundation/features/FeatureManager.h"

class LimitPlaneSwitch {
 public:
  LimitPlaneSwitch() { dbg::FeatureManager::Instance()->SetEnabled("mcUSE_LIMIT_PLANE", 1); }
  ~LimitPlaneSwitch() { dbg::FeatureManager::Instance()->SetEnabled("mcUSE_LIMIT_PLANE", 0); }

  LimitPlaneSwitch(const LimitPlaneSwitch&) = delete;
  LimitPlaneSwitch& operator=(const LimitPlaneSwitch&) = delete;
};
