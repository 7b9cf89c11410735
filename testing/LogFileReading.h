#pragma once
// Helpers for tests that read the daily log files.

#include <string>
#include <vector>

// Today's local date as the log file names write it: "2026-12-13".
std::string LocalDateText();
// The lines of a log file, cut at CR LF only, so that a line with another ending shows.
std::vector<std::string> ReadLogLines(const std::string& file);
// A regular expression (POSIX extended, also right for std::regex) for one whole log line of
// this process: "[2026-12-13 14:03:22.517 4312] [Main] [info] Controller confirmed". The
// message is matched literally.
std::string LogLinePattern(const std::string& logger, const std::string& level,
                           const std::string& message);
// The same for a line of the process with that id, a child process for example.
std::string LogLinePattern(const std::string& logger, const std::string& level,
                           const std::string& message, int pid);
// One of the lines is a whole log line of the process with that id (LogLinePattern).
bool ContainsLogLine(const std::vector<std::string>& lines, const std::string& logger, const std::string& level,
                     const std::string& message, int pid);
