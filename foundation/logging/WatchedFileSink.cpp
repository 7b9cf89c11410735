#include "foundation/logging/WatchedFileSink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <exception>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <spdlog/details/log_msg.h>

#include "platform/files/RegularFile.h"

namespace {

std::string TimeOfDay(spdlog::log_clock::time_point at) {
  const std::time_t seconds = spdlog::log_clock::to_time_t(at);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  return fmt::format("{:02d}:{:02d}:{:02d}", local.tm_hour, local.tm_min, local.tm_sec);
}

// A write that failed part-way may have left the file's last line cut: the next line begins on a
// line of its own. Nothing to do for a file that is gone, or that is no regular file now. Throws
// std::system_error when the line's end cannot be written.
void EndCutLine(const std::string& path) {
  platform::OpenRefusal refusal;
  const int file = platform::OpenOnlyRegularFile(path.c_str(), O_RDWR | O_APPEND, 0, refusal);
  if (file < 0) return;
  struct stat status {};
  char last = '\n';
  if (::fstat(file, &status) != 0 || status.st_size == 0 || ::pread(file, &last, 1, status.st_size - 1) != 1) last = '\n';
  const std::string end = last == '\n' ? "" : last == '\r' ? "\n" : "\r\n";
  const bool ended = end.empty() || ::write(file, end.data(), end.size()) == static_cast<ssize_t>(end.size());
  const int error = errno;
  ::close(file);
  if (!ended) throw std::system_error(error, std::generic_category(), "Failed ending the cut line of " + path);
}

}  // namespace

std::string WatchedFileSink::WhyOf(const std::exception& error) {
  // spdlog's file errors end with the system's words after the last ": ".
  const std::string text = error.what();
  const auto colon = text.rfind(": ");
  return colon == std::string::npos ? text : text.substr(colon + 2);
}

WatchedFileSink::WatchedFileSink(std::shared_ptr<spdlog::sinks::sink> file, std::function<std::string()> fileName,
                                 NewsCallback tell, std::function<void()> retrySoon)
    : file_(std::move(file)), fileName_(std::move(fileName)), tell_(std::move(tell)), retrySoon_(std::move(retrySoon)) {}

void WatchedFileSink::log(const spdlog::details::log_msg& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (failure_) {
    ++failure_->lost;
    failure_->until = message.time;
    retrySoon_();
    return;
  }
  try {
    file_->log(message);
    if (unflushed_++ == 0) firstUnflushed_ = message.time;
  } catch (const std::exception& error) {
    // The line is lost with whatever the buffer held.
    if (unflushed_++ == 0) firstUnflushed_ = message.time;
    Fail(error, message.time);
  }
}

void WatchedFileSink::flush() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (failure_) return TryAgain();
  try {
    file_->flush();
    unflushed_ = 0;
  } catch (const std::exception& error) {
    Fail(error, Clock::now());
  }
}

void WatchedFileSink::set_pattern(const std::string& pattern) { file_->set_pattern(pattern); }

void WatchedFileSink::set_formatter(std::unique_ptr<spdlog::formatter> formatter) {
  file_->set_formatter(std::move(formatter));
}

void WatchedFileSink::Fail(const std::exception& error, Clock::time_point at) {
  Failure failure;
  failure.why = WhyOf(error);
  failure.lost = unflushed_;
  failure.from = unflushed_ > 0 ? firstUnflushed_ : at;
  failure.until = at;
  failure.lastTry = std::chrono::steady_clock::now();
  unflushed_ = 0;
  failure_ = std::move(failure);
  tell_({false, fmt::format("The log file {} cannot be written: {}.", fileName_(), failure_->why)});
  retrySoon_();
}

void WatchedFileSink::TryAgain() {
  const auto now = std::chrono::steady_clock::now();
  if (now - failure_->lastTry < kRetryEvery) {
    retrySoon_();
    return;
  }
  failure_->lastTry = now;
  // The note is the first line after the gap, so the file itself says what it lacks.
  const std::string missing = fmt::format("up to {} lines logged from {} to {} are missing", failure_->lost,
                                          TimeOfDay(failure_->from), TimeOfDay(failure_->until));
  const std::string note = fmt::format("The log file could not be written ({}): {} here.", failure_->why, missing);
  try {
    // Whatever waited in the file's buffer goes first (a failure to open the next day's file leaves
    // the day's file open with it), so the end of the file on disk is the end of its lines.
    file_->flush();
    EndCutLine(fileName_());
    file_->log(spdlog::details::log_msg("Logging", spdlog::level::warn, note));
    file_->flush();
  } catch (const std::exception& error) {
    failure_->why = WhyOf(error);
    retrySoon_();
    return;
  }
  const std::string why = failure_->why;
  failure_.reset();
  tell_({true, fmt::format("The log file {} can be written again; {} from it ({}).", fileName_(), missing, why)});
}
