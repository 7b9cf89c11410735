#pragma once
// The process-wide set-up of window tests: a private display, a wx application object, wx asserts
// and wx log errors and the toolkit's criticals turned into test failures, and log output to
// standard error instead of boxes.

#include <gtest/gtest.h>

class WxTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;
};
