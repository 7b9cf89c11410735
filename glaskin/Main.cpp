// Glaskin: reports the OpenGL, operating-system and processor facts of this machine to the endpoint
// named on the command line, over HTTPS, and tells the outcome by its exit code:
//   0 delivered (2xx), 1 not delivered, 2 answered with another status, 4 too few arguments.
//
//   glaskin <product type> <host> <port> <path> <log folder> [<extra JSON object>]

#include <exception>

#include "glaskin/CommandLine.h"
#include "glaskin/CrashReportingSetup.h"
#include "glaskin/GLDetector.h"
#include "support/propertymap/JsonPropertyMap.h"

namespace {

const int kTooFewArguments = 4;

// Crash reporting is in force before main runs.
const bool crashReportingReady = (InitCrashReporting(), true);

int Run(const CommandLine& line) {
  GLDetector detector(line.productType, line.logFolder);
  try {
    ut::JsonPropertyMap extra;
    bool changed = false;
    if (line.extra) extra.FromJsonString(*line.extra, &changed, true);
    detector.CollectInfo(extra);
  } catch (const std::exception& error) {
    detector.AddError(error.what(), "Global error handler in CollectInfo()");
    detector.UpdateErrors();
  }
  return detector.SendReport(line.host, line.path, line.port);
}

}  // namespace

int main(int argc, char** argv) {
  (void)crashReportingReady;
  const std::optional<CommandLine> line = ParseCommandLine(argc, argv);
  if (!line) return kTooFewArguments;
  try {
    return Run(*line);
  } catch (...) {
    return GLDetector::kNotDelivered;
  }
}
