#pragma once
// Text handling of the console: trimming shown lines, cleaning typed commands, decoding bytes.

#include <optional>
#include <string>
#include <string_view>

class wxString;

// The line without white space (blank, tab, CR, LF, VT, FF) at either end.
std::string_view TrimLine(std::string_view line);
// A typed command without control characters: a stray byte such as 0x18 would reset the machine.
std::string StripControlCharacters(const std::string& command);
// The machine byte of an entry that is one real-time command: "?", "!", "~", the reset 0x18, or a
// byte from 0x80 (Grbl 1.1's overrides), each typed or pasted as the one character that the log
// view shows for it. Nothing for any other entry.
std::optional<std::string> RealtimeCommand(const wxString& entry);
// Bytes from the machine or from a file as text: UTF-8 when they are valid UTF-8, else Latin-1, so
// that nothing vanishes.
wxString DecodeMachineText(const std::string& bytes);
