#include "platform/runtime/PureCallHandler.h"

#include <unistd.h>

#include <atomic>
#include <exception>

namespace {

std::atomic<platform::PureCallHandler> installed{nullptr};

}  // namespace

namespace platform {

PureCallHandler SetPureCallHandler(PureCallHandler handler) { return installed.exchange(handler); }

}  // namespace platform

// The C++ run time calls this function for every pure virtual call; a definition in the program
// takes the place of the run-time library's.
extern "C" void __cxa_pure_virtual() {
  if (const platform::PureCallHandler handler = installed.load()) handler();
  static const char message[] = "pure virtual method called\n";
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, message, sizeof message - 1);
  std::terminate();
}
