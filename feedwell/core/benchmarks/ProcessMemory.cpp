/*
 * Reads and resets the kernel's counts through two files under /proc/self.
 */
#include "feedwell/core/benchmarks/ProcessMemory.h"

#include <cstdlib>
#include <fstream>
#include <string>

long StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  // The colon keeps a field from matching a longer name that begins with it.
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
  }
  return -1;
}

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }
