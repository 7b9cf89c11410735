#include "glaskin/CommandLine.h"

#include <charconv>

namespace {

const int kRequiredArguments = 5;

}  // namespace

std::uint32_t ParsePort(const std::string& text) {
  std::size_t start = text.find_first_not_of(" \t\n\v\f\r");
  if (start == std::string::npos) return CommandLine::kDefaultPort;
  if (text[start] == '+') ++start;
  long long number = 0;
  const auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), number);
  if (error != std::errc() || number < 1 || number > 65535) return CommandLine::kDefaultPort;
  return static_cast<std::uint32_t>(number);
}

std::optional<CommandLine> ParseCommandLine(int argc, const char* const* argv) {
  if (argc - 1 < kRequiredArguments) return std::nullopt;
  CommandLine line;
  line.productType = argv[1];
  line.host = argv[2];
  line.port = ParsePort(argv[3]);
  line.path = argv[4];
  line.logFolder = FilePath(argv[5]);
  if (argc - 1 > kRequiredArguments) line.extra = argv[6];
  return line;
}
