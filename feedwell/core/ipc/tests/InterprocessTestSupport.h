#pragma once
// What the interprocess tests share: object names of their own for each test, and the peer
// program that plays the other process.

#include <string>

#include <gtest/gtest.h>

#include "testing/ScopedEnvironment.h"

// Gives each test object names nobody else uses and removes the objects afterwards.
class InterprocessTest : public ::testing::Test {
 protected:
  InterprocessTest();
  ~InterprocessTest() override;

  static std::string PeerProgram();

 private:
  ScopedEnvironment environment_;
};
