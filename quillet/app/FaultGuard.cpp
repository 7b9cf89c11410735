/*
 * Installs one handler for four fault signals while a FaultGuard lives, and afterwards restores
 * what it displaced. The handler turns the signal into a code and ends in ReportCrashAndExit.
 */
#include "quillet/app/FaultGuard.h"

#include <cstdint>

#include "platform/crash/CrashReporterThread.h"
#include "quillet/app/CrashReport.h"

namespace {

constexpr std::array<int, 4> kFaults = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr std::size_t kStackSize = 64 * 1024;

std::uint32_t FaultCode(int signal) {
  switch (signal) {
    case SIGFPE:
      return 0xC0000094;  // integer division by zero
    case SIGILL:
      return 0xC000001D;  // illegal instruction
    // SIGSEGV and SIGBUS share this code.
    default:
      return 0xC0000005;  // access violation
  }
}

void HandleFault(int signal) {
  ReportCrashAndExit(DialogStatus::StructuredException, FaultCode(signal), L"Crash detected. Code 0x{:08x}", 0);
}

}  // namespace

FaultGuard::FaultGuard() : stack_(new char[kStackSize]) {
  platform::StartCrashReporter();
  stack_t stack{};
  stack.ss_sp = stack_.get();
  stack.ss_size = kStackSize;
  ::sigaltstack(&stack, &previousStack_);
  struct sigaction action {};
  action.sa_handler = &HandleFault;
  // Without this flag the handler would start on the overflowed stack and fault again.
  action.sa_flags = SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kFaults.size(); ++i) ::sigaction(kFaults[i], &action, &previous_[i]);
}

FaultGuard::~FaultGuard() {
  // The handlers go first, since they use the alternate stack; its memory is freed last, with the
  // member.
  for (std::size_t i = 0; i < kFaults.size(); ++i) ::sigaction(kFaults[i], &previous_[i], nullptr);
  ::sigaltstack(&previousStack_, nullptr);
}
