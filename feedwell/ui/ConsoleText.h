#pragma once
// Text handling of the console: trimming shown lines, cleaning typed commands, decoding bytes.

#include <optional>
#include <string>
#include <string_view>

#include "feedwell/controllers/RealtimeCommands.h"

class wxString;

// The line without white space (blank, tab, CR, LF, VT, FF) at either end.
std::string_view TrimLine(std::string_view line);
// A typed command without control characters: a stray byte such as 0x18 would reset the machine.
std::string StripControlCharacters(const std::string& command);
// The machine byte of an entry that is one character which, as the machine gets typed text (UTF-8),
// is one byte that its firmware takes as a real-time command, such as "!" or the reset 0x18.
// Nothing for any other entry: a character from U+0080 is never sent as the byte of its value.
std::optional<std::string> RealtimeCommand(const wxString& entry, const RealtimeCommands& realtime);
// Bytes from the machine or from a file as text: UTF-8 when they are valid UTF-8, else Latin-1, so
// that nothing vanishes.
wxString DecodeMachineText(const std::string& bytes);
