#pragma once
// One run of the dialog program: the request read from standard input, the dialog shown, and the
// whole reply record written to a stream in memory.

#include <ostream>
#include <string>

// The logger of every line the dialog program writes.
extern const std::string DialogLoggerName;

// Writes exactly one reply record to out: the choice, a cancel, BadOptions for an unreadable
// request, or Exception for anything thrown on the way, which takes the place of the part of
// the reply already built.
void RunDialog(std::ostream& out);
// RunDialog with a fault of the program turned into the StructuredException reply, which then
// goes straight to standard output in place of whatever the run had built.
void RunDialogGuarded(std::ostream& out);
