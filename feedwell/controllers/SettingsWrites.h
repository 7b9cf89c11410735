#pragma once
// The lines of a job that write or restore a board's settings or its files, or the lines it runs
// at each start, which no job from the network may hold. Without them a client on the network
// could switch the limits off, change the travel, erase every setting or replace the board's
// configuration with one upload that nobody at the machine sees. The user's own jobs (the window,
// the command line, the queue) keep them.
//
// Each line is judged exactly as it goes out: cut and cleaned by the one reading of a job's lines
// that the sender uses (LineCutter), whole, however long it is and whatever blanks or comments
// stand in front of it. A line that cannot go out (the cleaning refuses it) writes nothing; the
// text's own check refuses it. Each firmware's forms, as it dispatches the line:
// - Grbl (0.9, 1.1, the Emblasers): a "$" line goes only when it is a command that only reads or
//   acts (GrblSystemCommand::OnlyReadsOrActs), read in the board's own dialect: "$", "$$", "$#",
//   "$G", "$I", "$N", "$C", "$X", "$H", and in 1.1 also "$J=" and "$SLP". So "$130.0=", "$N0.0=",
//   "$I=", "$RST=" and a "$" line that the firmware refuses are refused here (Grbl 0.9 refuses
//   "$J=" and "$SLP" itself).
// - Smoothie: an M code, wherever it stands in the line (Smoothie takes each G and M word of a line
//   as a command of its own, and reads the number after the M as strtol does), that writes or
//   replaces its settings or its files: M28 (writes the lines after it into a file, until M29),
//   M30 with a file name (deletes it), M500 and M504 (save the settings in an override file), M501
//   (loads one in their place), M502 (deletes it), and M1000 with a console command that writes;
//   and its console's commands that do: "save" and "load" (the override file), "upload", "rm",
//   "mv" and "mkdir" (files and folders), matched as its shell matches them (the first word begins
//   with the name, in any case), and "config-set" and "config-load" (the configuration file or its
//   cache).
// - TinyG: a "$" line with a value after the setting's name, behind any separator that TinyG takes
//   ("=", ":", "|", a space or a tab): "$xvm=1000", "$defa=1"; and a JSON line ("{" first) that
//   gives any member a value: "{"xvm":16000}", "{xvm:16000}", "{1:{ma:0}}". A JSON line that only
//   reads (each value null, "n" or "", in objects of any depth) or carries G-code ("gc") goes; one
//   that cannot be read as TinyG's relaxed JSON is refused.
// A job for a machine that reads no G-code, or for no machine yet, is refused what any of them
// refuses (Grbl read as 1.1: every line that 0.9 takes as a write is none of 1.1's reads either):
// it may run later on any of them.

#include <functional>
#include <optional>
#include <string_view>

#include "feedwell/controllers/GrblSystemCommand.h"
#include "feedwell/controllers/JobRefusal.h"

// The first line of the program that writes or restores the settings in the firmware's forms, or
// nothing.
using SettingsWriteFinder = std::function<std::optional<JobRefusal>(std::string_view program)>;
std::optional<JobRefusal> FindGrblSettingsWrite(std::string_view program, GrblDialect dialect);
std::optional<JobRefusal> FindSmoothieSettingsWrite(std::string_view program);
std::optional<JobRefusal> FindTinyGSettingsWrite(std::string_view program);
// The first line that any of them refuses.
std::optional<JobRefusal> FindAnySettingsWrite(std::string_view program);
