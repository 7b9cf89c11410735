/*
 * Converts between what the user types, what the machine takes as bytes and what the log shows; no
 * function here keeps state.
 */
#include "feedwell/ui/ConsoleText.h"

#include <wx/string.h>

#include "support/text/StringHelpers.h"
#include "support/text/TextConversions.h"

std::string_view TrimLine(std::string_view line) { return Trim(line); }

std::string StripControlCharacters(const std::string& command) {
  std::string clean;
  clean.reserve(command.size());
  for (char c : command) {
    // Unsigned, because UTF-8 bytes from 0x80 up would be negative in a signed char and be dropped
    // as below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) clean += c;
  }
  return clean;
}

std::optional<std::string> RealtimeCommand(const wxString& entry, const RealtimeCommands& realtime) {
  std::string bytes = entry.utf8_string();
  if (!realtime.IsCommand(bytes)) return std::nullopt;
  return bytes;
}

wxString DecodeMachineText(const std::string& bytes) {
  return wxString(Utf8OrLatin1ToWide(bytes));
}
