#pragma once
// The logging set-up request of both logging fronts.

#include <string>

#include "support/path/FilePath.h"

struct LoggingConfig {
  // Folder of the daily log files; empty: no log file is written.
  FilePath folder;
  // File-name pattern; must hold "{}" exactly once, where the date and the daily index go.
  std::string pattern = "debug_{}";
  // Also write every line to standard output.
  bool console = true;
};
