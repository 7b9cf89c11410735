#include "platform/system/FileSizeLimit.h"

#include <signal.h>

namespace platform {
namespace {

void Unheeded(int) {}

}  // namespace

void FailWritesPastFileSizeLimit() {
  struct sigaction action {};
  action.sa_handler = Unheeded;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGXFSZ, &action, nullptr);
}

}  // namespace platform
