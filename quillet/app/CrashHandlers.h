#pragma once
// The handlers that answer the parent when the dialog program is aborted or calls a pure virtual
// function: each writes its one reply record (Abort, PureCall) straight to standard output, in
// place of anything the run had built, logs, and ends the process with exit code 1.

void InstallCrashHandlers();

[[noreturn]] void HandleAbortSignal(int signal);
[[noreturn]] void HandlePureCall();
