/*
 * Reads log files back and checks their lines against a pattern. The pattern is built from escaped
 * literals around a fixed timestamp form, and ContainsLogLine compiles it once for all the lines
 * it is given.
 */
#include "testing/LogFileReading.h"

#include <regex.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <iterator>

std::string LocalDateText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

std::vector<std::string> ReadLogLines(const std::string& file) {
  std::ifstream stream(file, std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(stream)),
                            std::istreambuf_iterator<char>());
  std::vector<std::string> lines;
  size_t start = 0;
  // The text "a\r\nb\nc\r\n" gives "a" and "b\nc": a lone LF stays inside its line.
  for (size_t end = content.find("\r\n"); end != std::string::npos;
       end = content.find("\r\n", start)) {
    lines.push_back(content.substr(start, end - start));
    start = end + 2;
  }
  // Text after the last CR LF counts as a line too. When the file ends in CR LF, start equals the
  // size and no empty line is added.
  if (start < content.size()) lines.push_back(content.substr(start));
  return lines;
}

std::string LogLinePattern(const std::string& logger, const std::string& level,
                           const std::string& message) {
  return LogLinePattern(logger, level, message, static_cast<int>(::getpid()));
}

std::string LogLinePattern(const std::string& logger, const std::string& level,
                           const std::string& message, int pid) {
  auto literal = [](const std::string& text) {
    std::string escaped;
    for (const char c : text) {
      // Characters special to a regular expression get a backslash: "done (2)" becomes "done
      // \(2\)" and matches only itself.
      if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) escaped += '\\';
      escaped += c;
    }
    return escaped;
  };
  return "^\\[[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} " +
         std::to_string(pid) + "\\] \\[" + literal(logger) + "\\] \\[" + literal(level) +
         "\\] " + literal(message) + "$";
}

bool ContainsLogLine(const std::vector<std::string>& lines, const std::string& logger, const std::string& level,
                     const std::string& message, int pid) {
  regex_t expression;
  // A pattern that does not compile counts as no match, and leaves nothing for regfree to release.
  if (::regcomp(&expression, LogLinePattern(logger, level, message, pid).c_str(), REG_EXTENDED | REG_NOSUB) != 0)
    return false;
  bool found = false;
  for (const std::string& line : lines)
    if (!found && ::regexec(&expression, line.c_str(), 0, nullptr, 0) == 0) found = true;
  ::regfree(&expression);
  return found;
}
