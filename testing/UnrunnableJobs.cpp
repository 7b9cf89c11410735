/*
 * Builds the sample contents with explicit lengths, because a string made from a bare literal ends
 * at its first NUL.
 */
#include "testing/UnrunnableJobs.h"

std::vector<UnrunnableJob> JobsNoMachineTakes() {
  return {
      {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\0", 20), "it holds NUL bytes"},
      {"NUL", std::string("G0 X1\n\0G1 Y2\n", 13), "it holds NUL bytes"},
      {"UTF-16", std::string("\xFF\xFEG\0" "0\0\n\0", 8), "it is UTF-16 text"},
      {"empty", "", "it holds nothing to send"},
  };
}
