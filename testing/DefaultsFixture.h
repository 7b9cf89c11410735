#pragma once
// A private registry store with a current application "Dorvane" / "Quillet"; the application is
// removed again at the end.

#include <memory>

#include <gtest/gtest.h>

#include "platform/registry/ApplicationProfile.h"
#include "testing/TemporaryRegistry.h"

class DefaultsFixture : public ::testing::Test {
 protected:
  DefaultsFixture() {
    platform::SetApplicationProfile(
        std::make_shared<const platform::ApplicationProfile>(L"Dorvane", L"Quillet"));
  }
  ~DefaultsFixture() override { platform::SetApplicationProfile(nullptr); }

  TemporaryRegistry registry_;
};
