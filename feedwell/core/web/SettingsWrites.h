#pragma once
// The lines of a job that write or restore the board's settings, which no job from the network may
// hold: "$<n>=" (a setting), "$N<n>=" (a line the board runs at its start), "$RST=" (the defaults
// restored, or every setting erased) and "$I=" (the build information). Without them a client on
// the network could switch the limits off, change the travel or erase every setting with one
// upload that nobody at the machine sees. The user's own jobs (the window, the command line, the
// queue) keep them.
//
// A line is read as Grbl reads it: comments, "( ... )" and ";" to the end of the line, white space,
// control bytes, the block delete "/" and the bytes that never reach a line (its real-time
// commands "?", "!", "~" and every byte from 0x80) are left out, and letters count in either case.
// So "$ 2 0 = 0", "/$20=0" and "$2(x)0=0" all write setting 20.

#include <optional>
#include <string_view>

#include "feedwell/controllers/JobText.h"

// The first line that writes or restores the board's settings, or nothing.
std::optional<JobRefusal> FindSettingsWrite(std::string_view program);
