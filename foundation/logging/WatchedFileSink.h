#pragma once
// The day file's sink, watched. A file that cannot take its lines (a full disk, a quota, a file
// system gone read-only, a day file that cannot be made at rotation) loses them without a word
// otherwise: the C library drops what its buffer held when a write fails, and then reports the
// next flush of an empty buffer as a success. So this sink:
// - never lets a failure of the file reach the other sinks: standard output keeps every line;
// - tells the failure once, with the file and the system's reason, and counts the lines lost;
// - writes nothing into the file while it fails, and tries again (at most every kRetryEvery,
//   asking retrySoon for the next try) by writing a note of the lines missing; once that note is
//   on disk the file takes lines again, and that is told once, with the note.
// What the file has taken counts as written only once a flush has put it on disk.

#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <spdlog/sinks/sink.h>

class WatchedFileSink : public spdlog::sinks::sink {
 public:
  // What became of the file: it cannot be written, or it can again.
  struct News {
    bool writable;
    // The sentence that tells it: the file, why, and what is missing from it.
    std::string text;
  };
  using NewsCallback = std::function<void(const News&)>;

  static constexpr std::chrono::milliseconds kRetryEvery{250};

  // The system's reason in one of spdlog's file errors ("Failed flush to file /x/debug.log: No
  // space left on device" gives "No space left on device"); any other error whole.
  static std::string WhyOf(const std::exception& error);

  // fileName names the file being written. tell and retrySoon are called under this sink's lock
  // and may neither log nor flush.
  WatchedFileSink(std::shared_ptr<spdlog::sinks::sink> file, std::function<std::string()> fileName,
                  NewsCallback tell, std::function<void()> retrySoon);

  void log(const spdlog::details::log_msg& message) override;
  void flush() override;
  void set_pattern(const std::string& pattern) override;
  void set_formatter(std::unique_ptr<spdlog::formatter> formatter) override;

 private:
  using Clock = spdlog::log_clock;
  struct Failure {
    std::string why;
    // Lines that may be missing from the file, logged from the one time to the other.
    std::size_t lost = 0;
    Clock::time_point from;
    Clock::time_point until;
    std::chrono::steady_clock::time_point lastTry;
  };

  // Under the lock: the file refused what it was given (error: what it threw).
  void Fail(const std::exception& error, Clock::time_point at);
  void TryAgain();

  const std::shared_ptr<spdlog::sinks::sink> file_;
  const std::function<std::string()> fileName_;
  const NewsCallback tell_;
  const std::function<void()> retrySoon_;

  std::mutex mutex_;
  // Lines the file took since the last flush that put them on disk, the first at that time.
  std::size_t unflushed_ = 0;
  Clock::time_point firstUnflushed_;
  std::optional<Failure> failure_;
};
