// Logs one line at info level through one of the two logging fronts, then neither logs nor
// flushes again until it is killed, as a program that crashes a moment later; with "console", to
// standard output too.
//   feedwell_logging_flush_probe <log folder> feedwell|foundation [console]
#include <unistd.h>

#include <string>

#include "feedwell/core/logging/Logging.h"
#include "foundation/logging/utLogging.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  LoggingConfig config;
  config.folder = FilePath(std::string(argv[1]));
  config.console = argc > 3 && std::string(argv[3]) == "console";
  const std::string front = argv[2];
  if (front == "feedwell") {
    if (!StartLogging(config)) return 3;
    LogNamed("Main", spdlog::level::info, "the line");
  } else {
    if (!utSetupLogging(config)) return 3;
    utLogInfoToCategory("Main", L"the line");
  }
  for (;;) ::pause();
}
