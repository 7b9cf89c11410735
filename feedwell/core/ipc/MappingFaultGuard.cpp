#include "feedwell/core/ipc/MappingFaultGuard.h"

#include <signal.h>
#include <ucontext.h>

#include <mutex>

namespace {

thread_local sigjmp_buf* landing = nullptr;
struct sigaction previous {};

// Every call here is async-signal-safe.
void OnBusError(int signal, siginfo_t* info, void* context) {
  // A fault of the kernel's (si_code > 0) inside a Run; a sent signal is not a fault of the mapping.
  if (landing != nullptr && info != nullptr && info->si_code > 0) {
    // The mask that the thread had as it faulted, which the handler's own (SIGBUS, and whatever a
    // wrapper of the handler blocks) would otherwise outlive the jump.
    if (context != nullptr) {
      ::pthread_sigmask(SIG_SETMASK, &static_cast<const ucontext_t*>(context)->uc_sigmask, nullptr);
    } else {
      sigset_t busError;
      sigemptyset(&busError);
      sigaddset(&busError, SIGBUS);
      ::pthread_sigmask(SIG_UNBLOCK, &busError, nullptr);
    }
    siglongjmp(*landing, 1);
  }
  if ((previous.sa_flags & SA_SIGINFO) != 0) {
    previous.sa_sigaction(signal, info, context);
    return;
  }
  if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(signal);
    return;
  }
  // The disposition the process had before: a fault comes again as the instruction runs again; a
  // sent signal is sent once more, delivered as this handler returns.
  ::sigaction(signal, &previous, nullptr);
  if (info == nullptr || info->si_code <= 0) ::raise(signal);
}

void Install() {
  struct sigaction action {};
  action.sa_sigaction = OnBusError;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGBUS, &action, &previous);
}

}  // namespace

sigjmp_buf* MappingFaultGuard::Enter(sigjmp_buf* landingOfRun) {
  static std::once_flag installed;
  std::call_once(installed, Install);
  sigjmp_buf* const outer = landing;
  landing = landingOfRun;
  return outer;
}

void MappingFaultGuard::Leave(sigjmp_buf* outer) { landing = outer; }
