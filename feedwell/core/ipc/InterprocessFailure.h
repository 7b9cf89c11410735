#pragma once
// How the interprocess wrappers report a failure of the library: a log line that repeats at most
// once a minute per operation on an object, since the poll would otherwise repeat it ten times a
// second. Like every line of the program's, it reaches standard output only through the logging
// set-up, so standard output keeps the log's pace.

#include <string>
#include <string_view>

void ReportInterprocessFailure(std::string_view operation, const std::string& object, const char* message);

// How one use of a shared object ended: done, its lock stayed taken, the object was cut short
// under the use, /dev/shm has no room for what the use would write, the object is missing (its
// maker could not make it anew), or the use found a field of it out of its bounds (another program
// wrote it).
enum class ObjectAccess { Done, LockTaken, CutShort, NoRoom, Missing, Damaged };
// False, reported as above, unless the use was done; what names the object ("the message queue"),
// whyMissing says why it is missing. whyNot, when given, gets the report's text.
// The object's name is asked only for a report, since the poll's uses are done and allocate nothing.
bool ReportedAccess(ObjectAccess access, std::string_view operation, std::string (*objectName)(), const char* what,
                    const std::string& whyMissing, std::string* whyNot = nullptr);
// For test programs that run many cases in one process: every operation's next failure is logged
// again, as at program start.
void ForgetInterprocessFailureRepeats();
