#pragma once
// Puts the process's logging back as a fresh program has it (no set-up made, no logger but
// spdlog's default one, no current log file) when made and again when gone, so that test cases
// that set logging up pass one per process and all in one process alike. A member of a fixture.

#include "foundation/logging/LoggingEngine.h"

class FreshLogging {
 public:
  FreshLogging() { LoggingEngine::Instance().ResetForTests(); }
  ~FreshLogging() { LoggingEngine::Instance().ResetForTests(); }

  FreshLogging(const FreshLogging&) = delete;
  FreshLogging& operator=(const FreshLogging&) = delete;
};
