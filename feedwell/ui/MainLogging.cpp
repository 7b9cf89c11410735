/*
 * Writes the window's lines to the "Main" logger at info level; each call looks the logger up anew
 * and writes nothing when it is gone.
 */
#include "feedwell/ui/MainLogging.h"

#include <fmt/format.h>

#include "feedwell/core/logging/Logging.h"
#include "support/text/TextConversions.h"

namespace {

template <typename... Args>
void LogMain(fmt::format_string<Args...> format, Args&&... args) noexcept {
  try {
    if (auto log = GetLogger("Main").lock()) log->info(format, std::forward<Args>(args)...);
  } catch (...) {
    // Logging never stops the window.
  }
}

}  // namespace

void LogControllerStateChanged(int state, const wchar_t* confirmed) {
  LogMain("Controller state changed. Status: {} Confirmed {}", state, WideToUtf8(confirmed));
}

void LogDeviceChangeDetected(unsigned code) { LogMain("Device change detected ({:x})", code); }

// The format arrives at run time, so fmt cannot check it while compiling; one that does not suit
// an unsigned value costs the line, not the program.
void LogDeviceEvent(const char* format, unsigned value) {
  try {
    if (auto log = GetLogger("Main").lock()) log->info(fmt::runtime(format), value);
  } catch (...) {
  }
}
