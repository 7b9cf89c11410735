/*
 * Turns positional arguments into a CommandLine, refusing a list that is too short but replacing
 * an unusable port with the default.
 */
#include "glaskin/CommandLine.h"

#include "support/text/NumberText.h"

namespace {

const int kRequiredArguments = 5;

}  // namespace

std::uint32_t ParsePort(const std::string& text) {
  int number = 0;
  if (!ParseLeadingNumber(text, number) || number < 1 || number > 65535) return CommandLine::kDefaultPort;
  return static_cast<std::uint32_t>(number);
}

std::optional<CommandLine> ParseCommandLine(int argc, const char* const* argv) {
  // argc counts the program's name, so 6 is the smallest accepted value and argv[5] exists below.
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
