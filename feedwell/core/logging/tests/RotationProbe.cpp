// Runs under libfaketime with FAKETIME_NO_CACHE=1: the clock is moved by rewriting FAKETIME.
// Usage: probe <folder> overnight|after-midnight|fifo-overnight. Prints the new-file notices and
// the current log file; the test reads the log files.

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "feedwell/core/logging/Logging.h"

namespace {

void SetClock(const char* time) { ::setenv("FAKETIME", time, 1); }

void Log(const char* text) {
  if (auto log = GetLogger("Probe").lock()) log->info(text);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string scenario = argv[2];
  SetNewLogFileCallback(
      [](const FilePath& file) { std::printf("new file %s\n", file.ToUtf8().c_str()); });
  LoggingConfig config;
  config.folder = FilePath(argv[1]);
  config.console = false;
  if (!StartLogging(config)) return 3;
  if (scenario == "overnight") {  // started at 23:59:58
    Log("before midnight");
    SetClock("2026-12-13 00:30:00");
    Log("after midnight");
    SetClock("2026-12-13 01:00:01");
    Log("after one");
  } else if (scenario == "fifo-overnight") {  // started at 23:59:58; a FIFO in the next day's place
    Log("before midnight");
    const std::string next = std::string(argv[1]) + "/debug_2026-12-13_0.log";
    if (::mkfifo(next.c_str(), 0600) != 0) return 5;
    SetClock("2026-12-13 01:00:01");
    Log("after one");
  } else if (scenario == "after-midnight") {  // started at 00:30:00
    Log("started after midnight");
    SetClock("2026-12-13 01:00:01");
    Log("after one");
  } else {
    return 2;
  }
  std::printf("current %s\n", GetCurrentLogFile().ToUtf8().c_str());
  return StopLogging() ? 0 : 4;
}
