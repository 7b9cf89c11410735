#pragma once
// The process's last line against crashes, in place of the system's top-level exception filter and
// its software exceptions: the fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL) on an alternate stack,
// std::terminate and pure virtual calls all reach one filter. After the filter the process ends by
// the signal; software exceptions end by SIGABRT.

#include <cstddef>
#include <cstdint>

#include "platform/runtime/PureCallHandler.h"

namespace platform {

struct ExceptionRecord {
  // The signal's number for a fatal signal; otherwise the code given to RaiseException.
  std::uint32_t code;
  // 0 for a software exception.
  int signal;
  // The faulting address of a fatal signal (si_addr), else null.
  const void* address;
};

struct ExceptionPointers {
  const ExceptionRecord* record;
  // The signal's ucontext_t, or null for a software exception.
  const void* context;
};

using TopLevelExceptionFilter = long (*)(const ExceptionPointers* pointers);

// The code of the software exception that std::terminate raises (among others for an exception that
// nobody caught).
constexpr std::uint32_t kTerminateCode = 0xE06D7363;

// Installs the filter, and the first time the handlers of the fatal signals and of std::terminate;
// answers the previous filter. A null filter lets crashes end the process at once.
TopLevelExceptionFilter SetUnhandledExceptionFilter(TopLevelExceptionFilter filter);
// Runs the filter with a record of the code, then ends the process by SIGABRT. Safe in a signal handler.
[[noreturn]] void RaiseException(std::uint32_t code);
// Gives the calling thread an alternate signal stack of at least this many bytes, so that a stack
// overflow still reaches the filter. False, with errno's value in error, when that fails.
bool ReserveSignalStack(std::size_t bytes, int& error);

}  // namespace platform
