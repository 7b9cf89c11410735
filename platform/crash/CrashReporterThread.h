#pragma once
// The last act of a crashed process, in the async-signal-safe form: a signal handler may make only
// async-signal-safe calls, and logging is not one (an abort raised while the allocator's or the
// logger's lock is held would hang the process). So the handler hands the report to the crash
// reporter, a thread that waits on a pipe from its start; it runs the report (log, flush the logs)
// in an ordinary context and ends the process at once. Should the report hang in locks that the
// crashed code holds, the crashed thread ends the process with the same exit code after a few
// seconds.
//
//   if (!platform::ClaimCrashReport()) platform::WaitForTheEnd();
//   ... async-signal-safe work (write a reply record) ...
//   platform::RunCrashReportAndExit(&LogTheCrash, 1);

namespace platform {

// Runs on the reporter thread; may log and flush.
using CrashReport = void (*)();

// Starts the crash reporter once per process (later calls do nothing). Without it a crash still
// ends the process, unreported.
void StartCrashReporter();

// Async-signal-safe. True for the first crash of the process, which reports; any later one (a
// second thread's, or one inside the report) should wait for the end.
bool ClaimCrashReport();
[[noreturn]] void WaitForTheEnd();

// Async-signal-safe. The reporter runs the report, then ends the process at once (no exit
// handlers) with the exit code; should it not have done so within 3 s, the calling thread does.
// Without a reporter the process ends at once.
[[noreturn]] void RunCrashReportAndExit(CrashReport report, int exitCode);

}  // namespace platform
