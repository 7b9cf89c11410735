#pragma once
// The day's log file: named by the calculator (dateonly_daily_file_name_enum_calculator) when the
// sink is made and at the first line at or after 01:00 local time each day, and appended to through
// the C library's buffered file. It opens only a regular file (OpenOnlyRegularFile): a FIFO
// in the file's place would hold the thread that opens it for ever (the program's start, or
// whichever thread logs the first line after 01:00), a device would be acted on, and a link may
// lead anywhere. A failure to open or write throws spdlog's error with the system's reason last,
// as spdlog's own file sinks do; a failed change of day keeps the day's file open, and the next
// line tries again.

#include <cstdio>
#include <mutex>
#include <string>

#include <spdlog/sinks/base_sink.h>

class DayFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  // base: the folder joined with the pattern. Throws spdlog::spdlog_ex when no day file opens.
  explicit DayFileSink(std::string base);
  ~DayFileSink() override;
  DayFileSink(const DayFileSink&) = delete;
  DayFileSink& operator=(const DayFileSink&) = delete;

  // The file being written.
  std::string filename();

  // Why a day file cannot be opened at the path, in the system's words ("Permission denied",
  // "Is a directory", "Not a regular file"); empty when it can. Opens nothing that is no regular
  // file, and creates a missing one.
  static std::string WhyNotOpened(const std::string& path);

 protected:
  void sink_it_(const spdlog::details::log_msg& message) override;
  void flush_() override;

 private:
  // The named file, opened for appending; throws when it cannot be.
  void Open(const std::string& name);
  // The next 01:00 local time after now.
  static spdlog::log_clock::time_point NextChange();

  const std::string base_;
  std::string name_;
  std::FILE* file_ = nullptr;
  spdlog::log_clock::time_point change_;
};
