#pragma once
// The lines of a job that write or restore a board's settings, or the lines it runs at each start,
// which no job from the network may hold. Without them a client on the network could switch the
// limits off, change the travel or erase every setting with one upload that nobody at the machine
// sees. The user's own jobs (the window, the command line, the queue) keep them.
//
// Each firmware's forms, as it dispatches the line that Feedwell sends: the comments, "( ... )" and
// ";" to the end of the line, removed (as Feedwell removes them before a line goes out).
// - Grbl (0.9, 1.1, the Emblasers): a "$" line goes only when it is a command that only reads or
//   acts (GrblSystemCommand::OnlyReadsOrActs): "$", "$$", "$#", "$G", "$I", "$N", "$C", "$X", "$H",
//   "$J=", "$SLP". It is read as Grbl 1.1 reads it: every line that Grbl 0.9 takes as a write is
//   also none of those in 1.1's reading, and 0.9 refuses "$J=" and "$SLP" itself. So "$130.0=",
//   "$N0.0=", "$I=", "$RST=" and a "$" line that the firmware refuses are refused here.
// - Smoothie: "M500", which saves the settings in its override file, wherever it stands in the line
//   (Smoothie takes each G and M word of a line as a command of its own, and reads the number after
//   the M as strtol does), and the console's "config-set", which writes a setting to the
//   configuration file or its cache.
// - TinyG: a "$" line with a value after the setting's name, behind any separator that TinyG takes
//   ("=", ":", "|", a space or a tab): "$xvm=1000", "$defa=1".
// A job for a machine that reads no G-code, or for no machine yet, is refused what any of them
// refuses: it may run later on any of them.

#include <optional>
#include <string_view>

#include "feedwell/controllers/JobRefusal.h"

// The first line of the program that writes or restores the settings in the firmware's forms, or
// nothing.
using SettingsWriteFinder = std::optional<JobRefusal> (*)(std::string_view program);
std::optional<JobRefusal> FindGrblSettingsWrite(std::string_view program);
std::optional<JobRefusal> FindSmoothieSettingsWrite(std::string_view program);
std::optional<JobRefusal> FindTinyGSettingsWrite(std::string_view program);
// The first line that any of them refuses.
std::optional<JobRefusal> FindAnySettingsWrite(std::string_view program);
