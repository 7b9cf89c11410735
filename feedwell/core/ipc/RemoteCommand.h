#pragma once
// The remote command of a "COMMAND" queue message: a JSON object whose text member "commandName"
// names the operation. Read alike by the core, which carries it out, and by the HTTP API, which
// refuses it at once when the machine cannot take it.

#include <cstddef>
#include <optional>
#include <string>

// The largest command text; a longer one is not parsed.
constexpr std::size_t kMaxRemoteCommandBytes = 64 * 1024;

// The command's name; nothing for a text longer than kMaxRemoteCommandBytes, nested deeper than
// a command can be (the parser recurses), not JSON, or without a text "commandName". whyNot then
// says which, for the log ("of 70000 bytes (at most 65536)").
std::optional<std::string> RemoteCommandName(const std::string& json, std::string& whyNot);
