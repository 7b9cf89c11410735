/*
 * Gives SIGABRT and pure virtual calls one way out through ReportCrashAndExit, each with its own
 * status and no code, so their records end after the status.
 */
#include "quillet/app/CrashHandlers.h"

#include <signal.h>

#include "platform/crash/CrashReporterThread.h"
#include "platform/runtime/PureCallHandler.h"
#include "quillet/app/CrashReport.h"

void InstallCrashHandlers() {
  // Started before the handlers are installed, so that a crash they catch finds it running.
  platform::StartCrashReporter();
  struct sigaction action {};
  action.sa_handler = &HandleAbortSignal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGABRT, &action, nullptr);
  platform::SetPureCallHandler(&HandlePureCall);
}

void HandleAbortSignal(int) { ReportCrashAndExit(DialogStatus::Abort, std::nullopt, L"Abort detected", 1); }

void HandlePureCall() { ReportCrashAndExit(DialogStatus::PureCall, std::nullopt, L"Pure call detected", 1); }
