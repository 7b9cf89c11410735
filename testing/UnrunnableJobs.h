#pragma once
// Job files that no machine can run, for the tests of what refuses them.

#include <string>
#include <vector>

struct UnrunnableJob {
  const char* What;
  std::string Content;
  // How the description of the refusal begins.
  const char* Reason;
};

// A binary file, a text with a NUL byte, UTF-16 text and an empty file.
std::vector<UnrunnableJob> JobsNoMachineTakes();
