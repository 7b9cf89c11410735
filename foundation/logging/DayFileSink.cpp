/*
 * Appends formatted log lines to the day's file through a C stream and moves to a new file once a
 * line's time reaches the stored change time. The constructor and the first such line take the
 * same path: the calculator picks a name, Open swaps the stream, and NextChange sets the next
 * limit. The probe WhyNotOpened and the real opening share one helper, so both apply the same
 * rules to a path. The spdlog base class holds its mutex around writing and flushing, and filename
 * takes that same mutex.
 */
#include "foundation/logging/DayFileSink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <system_error>
#include <utility>

#include <spdlog/common.h>
#include <spdlog/details/os.h>

#include "foundation/logging/DailyFileNameCalculator.h"
#include "platform/files/RegularFile.h"

namespace {

// The day changes for the log at 01:00 local time.
constexpr int kChangeHour = 1;

// Opens the file for appending, creating it: the descriptor, or -1 with the reason.
int OpenForAppending(const std::string& path, std::string& why) {
  platform::OpenRefusal refusal;
  const int fd = platform::OpenOnlyRegularFile(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0666, refusal);
  if (fd >= 0) return fd;
  switch (refusal) {
    // Only this refusal has its reason in errno, which must be read before another call changes
    // it.
    case platform::OpenRefusal::System: why = std::system_category().message(errno); break;
    case platform::OpenRefusal::Link: why = "Is a symbolic link"; break;
    case platform::OpenRefusal::Special: why = "Not a regular file"; break;
  }
  return -1;
}

}  // namespace

DayFileSink::DayFileSink(std::string base) : base_(std::move(base)) {
  const spdlog::log_clock::time_point now = spdlog::log_clock::now();
  Open(dateonly_daily_file_name_enum_calculator::calc_filename(base_, spdlog::details::os::localtime(
                                                                          spdlog::log_clock::to_time_t(now))));
  change_ = NextChange();
}

DayFileSink::~DayFileSink() {
  if (file_) std::fclose(file_);
}

std::string DayFileSink::filename() {
  std::lock_guard<std::mutex> lock(mutex_);
  return name_;
}

std::string DayFileSink::WhyNotOpened(const std::string& path) {
  std::string why;
  const int fd = OpenForAppending(path, why);
  if (fd >= 0) ::close(fd);
  // The reason stays empty after a successful opening, and NameDayFile takes that as the sign that
  // the name can be used.
  return why;
}

void DayFileSink::Open(const std::string& name) {
  std::string why;
  const int fd = OpenForAppending(name, why);
  if (fd < 0) throw spdlog::spdlog_ex("Failed opening file " + name + " for writing: " + why);
  std::FILE* const file = ::fdopen(fd, "ab");
  if (!file) {
    // Closing may overwrite errno, so the reason is saved first. The descriptor still belongs to
    // this function, because a failed fdopen does not take it over.
    const int error = errno;
    ::close(fd);
    spdlog::throw_spdlog_ex("Failed opening file " + name + " for writing", error);
  }
  // The day's file closes only once the next day's is open.
  if (file_) std::fclose(file_);
  // Stream and name change together and only after every opening step has succeeded, so error
  // messages name the file that is really open.
  file_ = file;
  name_ = name;
}

spdlog::log_clock::time_point DayFileSink::NextChange() {
  const spdlog::log_clock::time_point now = spdlog::log_clock::now();
  std::tm date = spdlog::details::os::localtime(spdlog::log_clock::to_time_t(now));
  date.tm_hour = kChangeHour;
  date.tm_min = 0;
  date.tm_sec = 0;
  const spdlog::log_clock::time_point today = spdlog::log_clock::from_time_t(std::mktime(&date));
  // At 00:30 today's 01:00 still lies ahead and is taken. At 14:00, or at exactly 01:00, it is not
  // later than now, so 24 hours are added.
  return today > now ? today : today + std::chrono::hours(24);
}

void DayFileSink::sink_it_(const spdlog::details::log_msg& message) {
  if (message.time >= change_) {
    Open(dateonly_daily_file_name_enum_calculator::calc_filename(
        base_, spdlog::details::os::localtime(spdlog::log_clock::to_time_t(message.time))));
    // Moved on only after Open has returned: if that throws, the old limit stays and the next line
    // enters this branch again.
    change_ = NextChange();
  }
  spdlog::memory_buf_t formatted;
  formatter_->format(message, formatted);
  if (std::fwrite(formatted.data(), 1, formatted.size(), file_) != formatted.size()) {
    spdlog::throw_spdlog_ex("Failed writing to file " + name_, errno);
  }
}

void DayFileSink::flush_() {
  // Written lines may still sit in the stream's buffer, so a full disk can first show up here and
  // not at the write.
  if (std::fflush(file_) != 0) spdlog::throw_spdlog_ex("Failed flush to file " + name_, errno);
}
