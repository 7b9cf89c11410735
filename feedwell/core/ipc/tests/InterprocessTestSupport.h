#pragma once
// The fixture of the interprocess tests: object names of their own, and the peer program that
// plays the other process.

#include <string>

#include <gtest/gtest.h>

#include "testing/InterprocessIsolation.h"

// Lines of captured standard output: the wrappers' own (the library's message alone) and those of
// the log (which begin with "[" before logging is set up, when the log writes to standard output).
inline int CountLines(const std::string& printed, bool logLines) {
  int count = 0;
  std::size_t start = 0;
  while (start < printed.size()) {
    const std::size_t end = printed.find('\n', start);
    if ((printed[start] == '[') == logLines) ++count;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return count;
}

class InterprocessTest : public ::testing::Test {
 protected:
  static std::string PeerProgram() { return FEEDWELL_IPC_PEER; }

 private:
  InterprocessIsolation isolation_;
};
