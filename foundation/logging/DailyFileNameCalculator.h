#pragma once
// The file-name calculator of the day file's sink (DayFileSink): it picks the day's log file
// (trying the daily indexes 0 to 10 until one opens as a regular file) and records it as the
// current log file.

#include <ctime>
#include <string>

struct dateonly_daily_file_name_enum_calculator {
  // The time the sink hands in is not used: the date is read from the clock when the name is
  // made. Throws when no name can be opened or the base holds no "{}".
  static std::string calc_filename(const std::string& fileName, const std::tm& now);
};
