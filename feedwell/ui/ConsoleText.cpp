#include "feedwell/ui/ConsoleText.h"

#include <wx/string.h>

#include "support/text/TextConversions.h"

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
}  // namespace

std::string TrimLine(const std::string& line) {
  size_t end = line.size();
  while (end > 0 && IsBlank(line[end - 1])) --end;
  size_t begin = 0;
  while (begin < end && IsBlank(line[begin])) ++begin;
  return line.substr(begin, end - begin);
}

std::string StripControlCharacters(const std::string& command) {
  std::string clean;
  clean.reserve(command.size());
  for (char c : command) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) clean += c;
  }
  return clean;
}

std::optional<std::string> RealtimeCommand(const wxString& entry) {
  if (entry.length() != 1) return std::nullopt;
  const wxUint32 code = entry[0].GetValue();
  if (code == '?' || code == '!' || code == '~' || code == 0x18 || (code >= 0x80 && code <= 0xff))
    return std::string(1, static_cast<char>(code));
  return std::nullopt;
}

wxString DecodeMachineText(const std::string& bytes) {
  return wxString(Utf8OrLatin1ToWide(bytes));
}
