#pragma once
// For its lifetime, a fault of the program (segmentation fault, bus error, arithmetic fault,
// illegal instruction) ends the process with the StructuredException reply, carrying the code the
// same fault has on the system the protocol was made on (0xC0000005, 0xC0000094, 0xC000001D),
// the log line "Crash detected. Code 0x...", and exit code 0. The handlers run on a stack of
// their own, so that a stack overflow is reported too. The destructor puts the previous
// handlers back.

#include <signal.h>

#include <array>
#include <memory>

class FaultGuard {
 public:
  FaultGuard();
  ~FaultGuard();

  FaultGuard(const FaultGuard&) = delete;
  FaultGuard& operator=(const FaultGuard&) = delete;

 private:
  std::unique_ptr<char[]> stack_;
  stack_t previousStack_{};
  std::array<struct sigaction, 4> previous_{};
};
