#pragma once
// How the interprocess wrappers report a failure of the library: the message on standard output,
// and a log line that repeats at most once a minute per operation on an object, since the poll
// would otherwise repeat it ten times a second.

#include <string>
#include <string_view>

void ReportInterprocessFailure(std::string_view operation, const std::string& object, const char* message);
// For test programs that run many cases in one process: every operation's next failure is logged
// again, as at program start.
void ForgetInterprocessFailureRepeats();
