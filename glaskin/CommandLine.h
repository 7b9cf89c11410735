#pragma once
// Glaskin's command line: product type, host, port, URL path, log folder and, optionally, a JSON
// object of extra members. Arguments after the sixth are ignored.

#include <cstdint>
#include <optional>
#include <string>

#include "support/path/FilePath.h"

struct CommandLine {
  static constexpr std::uint32_t kDefaultPort = 443;

  std::string productType;
  std::string host;
  std::uint32_t port = kDefaultPort;
  std::string path;
  FilePath logFolder;
  std::optional<std::string> extra;
};

// Empty with fewer than five arguments (after the program's name).
std::optional<CommandLine> ParseCommandLine(int argc, const char* const* argv);

// Leading white space, an optional sign and digits, the rest ignored; a text without a number, or a
// number outside 1 to 65535, gives 443.
std::uint32_t ParsePort(const std::string& text);
