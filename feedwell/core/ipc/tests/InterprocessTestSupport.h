#pragma once
// The fixture of the interprocess tests: object names of their own, and the peer program that
// plays the other process.

#include <string>

#include <gtest/gtest.h>

#include "testing/InterprocessIsolation.h"

class InterprocessTest : public ::testing::Test {
 protected:
  static std::string PeerProgram() { return FEEDWELL_IPC_PEER; }

 private:
  InterprocessIsolation isolation_;
};
