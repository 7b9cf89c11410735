#pragma once
// The process-wide set-up of window tests: a private display, a wx application object, wx asserts
// and wx log errors and the toolkit's criticals turned into test failures, and log output to
// standard error instead of boxes.

#include <string>
#include <utility>

#include <gtest/gtest.h>

class WxTestEnvironment : public ::testing::Environment {
 public:
  // screen: the private display's, as Xvfb takes it ("1600x1200x24").
  explicit WxTestEnvironment(std::string screen) : screen_(std::move(screen)) {}
  void SetUp() override;
  void TearDown() override;

 private:
  std::string screen_;
};
