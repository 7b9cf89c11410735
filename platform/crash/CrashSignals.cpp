#include "platform/crash/CrashSignals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <exception>
#include <new>

namespace platform {
namespace {

const int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

std::atomic<TopLevelExceptionFilter> installedFilter{nullptr};
std::atomic<bool> handlersInstalled{false};
// The alternate stack of the thread that reserved one last; it stays for the rest of the process.
std::atomic<void*> reservedStack{nullptr};

// Every call here is async-signal-safe.
[[noreturn]] void EndBySignal(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal);
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}

void RunFilter(const ExceptionRecord& record, const void* context) {
  const ExceptionPointers pointers{&record, context};
  if (const TopLevelExceptionFilter filter = installedFilter.load()) filter(&pointers);
}

// The signal stays blocked while it is handled, so a second fault of the same kind inside the
// filter ends the process at once.
void OnFatalSignal(int signal, siginfo_t* info, void* context) {
  RunFilter(ExceptionRecord{static_cast<std::uint32_t>(signal), signal, info ? info->si_addr : nullptr}, context);
  EndBySignal(signal);
}

[[noreturn]] void OnTerminate() { RaiseException(kTerminateCode); }

void InstallHandlers() {
  if (handlersInstalled.exchange(true)) return;
  struct sigaction action {};
  action.sa_sigaction = OnFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (const int signal : kFatalSignals) ::sigaction(signal, &action, nullptr);
  std::set_terminate(OnTerminate);
}

}  // namespace

TopLevelExceptionFilter SetUnhandledExceptionFilter(TopLevelExceptionFilter filter) {
  InstallHandlers();
  return installedFilter.exchange(filter);
}

void RaiseException(std::uint32_t code) {
  RunFilter(ExceptionRecord{code, 0, nullptr}, nullptr);
  EndBySignal(SIGABRT);
}

bool ReserveSignalStack(std::size_t bytes, int& error) {
  const std::size_t size = bytes < static_cast<std::size_t>(SIGSTKSZ) ? static_cast<std::size_t>(SIGSTKSZ) : bytes;
  void* memory = ::operator new(size, std::nothrow);
  if (!memory) {
    error = ENOMEM;
    return false;
  }
  stack_t stack{};
  stack.ss_sp = memory;
  stack.ss_size = size;
  if (::sigaltstack(&stack, nullptr) != 0) {
    error = errno;
    ::operator delete(memory);
    return false;
  }
  reservedStack = memory;
  error = 0;
  return true;
}

}  // namespace platform

