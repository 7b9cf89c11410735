// Logs until the very end of the process, as a program with static log targets and detached
// threads does: a static target of the application logger that logs from its destructor, and a
// detached thread that keeps logging through Feedwell's front while main returns and the statics
// go.
//   feedwell_logging_exit_probe <log folder> [stop]   (stop: StopLogging before main returns)
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "feedwell/core/logging/Logging.h"
#include "foundation/applog/utLogger.h"

namespace {

class LoggingWhenDestroyed : public utLogTarget {
 public:
  // The thread still logs to it: detached before it goes.
  ~LoggingWhenDestroyed() override {
    utLogger::GetInstance()->RemoveTarget(this);
    utLogger::LogText(std::string("static target destroyed"), utLogMessage::kError);
  }
};

LoggingWhenDestroyed target;
std::atomic<bool> threadLogged{false};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  LoggingConfig config;
  config.folder = FilePath(std::string(argv[1]));
  config.console = false;
  if (!StartLogging(config)) return 3;
  utLogger::GetInstance()->AddTarget(&target);
  std::thread([] {
    for (;;) {
      if (auto log = GetLogger("Spooler").lock()) log->info("spooling");
      utLogger::LogText(std::string("spooled"), utLogMessage::kInfo);
      threadLogged = true;
    }
  }).detach();
  while (!threadLogged) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (argc > 2 && std::string(argv[2]) == "stop") StopLogging();
  return 0;
}
