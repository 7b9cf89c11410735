#pragma once
// The one logging machinery of the process, under both logging fronts (the foundation library's
// ut... functions and the job sender's StartLogging/GetLogger): the shared distributing sink that
// feeds a daily log file and standard output, named loggers made on first use on a copy of its
// sink list, the daily file names, the pruning of old files and the error handler. It keeps its
// loggers itself, not in spdlog's registry, and lives until the process ends: spdlog's registry
// is destroyed with the other statics, while static destructors and detached threads may still
// log.
//
// Lines read "[%Y-%m-%d %T.%e %P] [%n] [%l] %v" in local time and end with CR LF. Loggers keep
// spdlog's default level (info) and flush from warning level on; lines below it are flushed half a
// second after they were logged, by a thread that runs from the set-up to the tear-down. Every
// logger the engine hands out bounds its entries, whatever its caller put in them (a name or a
// text from outside): a message beyond kMaxEntryBytes is cut, and says so, before any sink sees
// it, so the day file and standard output hold the same bounded entry. A day file that cannot be
// written (WatchedFileSink) costs standard output nothing; its failure and its end are logged once
// each, and kept for a program that tells its user (TakeFileNotices).

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/common.h>

#include "foundation/logging/LogFlusher.h"
#include "foundation/logging/LoggingConfig.h"
#include "foundation/logging/WatchedFileSink.h"
#include "support/path/FilePath.h"

namespace spdlog {
class logger;
namespace sinks {
template <typename Mutex>
class dist_sink;
class sink;
}  // namespace sinks
}  // namespace spdlog

class LoggingEngine {
 public:
  using DistSink = spdlog::sinks::dist_sink<std::mutex>;
  using NewLogFileCallback = std::function<void(const FilePath&)>;

  // The rules in which the two fronts differ.
  struct FrontRules {
    // What a logger request gets while no shared sink exists and no set-up ever chose: spdlog's
    // default console logger (true) or nothing (false).
    bool consoleBeforeSetup;
    // A newly named day file becomes the current log file when it is another file (true: the
    // file system's identity test) or when its name differs (false).
    bool compareFilesByIdentity;
  };

  // The category of the engine's own messages.
  static const std::string kCategory;
  // The most of a message an entry holds; what goes beyond is left out, and a note that gives the
  // message's whole length takes its place.
  static constexpr std::size_t kMaxEntryBytes = 64 * 1024;

  static LoggingEngine& Instance();

  // False, with nothing changed, when the pattern does not hold "{}" exactly once. False when a
  // folder was given and no day file can be written in it (the folder cannot be made, no name
  // opens): that is kept for the user (TakeFileNotices) and logged, and the shared sink then takes
  // standard output alone, when asked for, so that every line keeps its logger's name; without it
  // the shared sink stays as it was. The rules passed here decide the current-log-file test of the
  // day file's sink.
  bool Setup(const LoggingConfig& config, const FrontRules& rules);
  // Logs "Destroy Logging", ends the flushing thread, drops the shared sink and every logger (the
  // console logger too, for good). False when something threw.
  bool TearDown(const FrontRules& rules);
  // For test programs that run many cases in one process: back to the state at program start, as
  // if no set-up had ever run (no shared sink, no flushing thread, no logger but a new console
  // logger, no current log file, daily index 0, no callback). Logs nothing.
  void ResetForTests();

  // The logger of that name, created on first use; the fallback of the rules without a shared
  // sink; null when there is neither. Never throws.
  std::shared_ptr<spdlog::logger> GetLogger(const std::string& name, const FrontRules& rules);
  // Logs the text as it stands (never as a format string) when the logger exists and its level
  // lets the message through. Never throws.
  void LogText(const std::string& name, spdlog::level::level_enum level, const std::string& text,
               const FrontRules& rules);
  void FlushAll();
  // Reports a failure inside logging on the engine's category, once: a failure while reporting
  // is dropped.
  void HandleLoggingError(const std::string& message);

  FilePath CurrentLogFile() const;
  bool HasNewLogFileCallback() const;
  void SetNewLogFileCallback(NewLogFileCallback callback);
  void ClearNewLogFileCallback();
  // Calls the callback with the current log file; std::bad_function_call when none is installed.
  void NotifyNewLogFile();

  bool HasSink() const;
  void ResetSink();
  void SetSink(std::shared_ptr<DistSink> sink);

  // The day file name for a base: its last "{}" replaced by today's local date and the present
  // daily index ("2026-12-13_0"), ".log" added when asked. The rest of the base is literal text.
  // Throws std::invalid_argument when the base holds no "{}".
  std::string DayFileName(const std::string& base, bool withExtension) const;
  // Deletes all but the seven newest files (by last write time) of the folder whose names the
  // pattern could have produced; other files and sub-folders are never touched.
  void PruneOldLogs(const FilePath& folder, const std::string& pattern) const;
  // The daily sink's calculator: names the day file, trying the indexes 0 to 10 until one opens,
  // and records it as the current log file.
  std::string NameDayFile(const std::string& base);

  // What the user should learn of the log file since the last call, oldest first: that it cannot
  // be written (also when no day file could be opened at the set-up), with where and why, that it
  // can be written again, with what it lacks, and that a day file's name was passed over (a FIFO
  // or a folder in its place), with why. Each is also logged once. The newest
  // kKeptFileNotices wait for a program that never asks.
  std::vector<std::string> TakeFileNotices();
  static constexpr std::size_t kKeptFileNotices = 8;

 private:
  LoggingEngine();
  std::shared_ptr<spdlog::logger> Fallback(const FrontRules& rules) const;
  std::shared_ptr<spdlog::logger> Registered(const std::string& name) const;
  // Runs the action on every logger (the console logger too), outside the registry's lock.
  template <typename Action>
  void ForEachLogger(const Action& action) const;
  std::shared_ptr<DistSink> SharedSink() const;
  // The rules of the last set-up, for the engine's own lines.
  FrontRules SetupRules() const;
  // Called by the day file's sink, under its lock.
  void OnFileNews(const WatchedFileSink::News& news);
  // Called as the day file is named (under the sink's lock at a change of day): a name was passed
  // over, as the text tells.
  void OnNameNews(const std::string& text);
  // On the flushing thread, outside every sink's lock: logs what became of the day file and keeps
  // it for the user.
  void TellFileNews();
  void KeepFileNotice(const std::string& text);
  // What the engine's lines about the day file add: where the lines go meanwhile.
  std::string WhereLinesGo() const;

  // Guards the shared sink and serialises the creation of loggers.
  mutable std::mutex creationMutex_;
  std::shared_ptr<DistSink> sharedSink_;

  // Guards the named loggers and the console logger (which a tear-down drops for good).
  mutable std::mutex registryMutex_;
  std::map<std::string, std::shared_ptr<spdlog::logger>> loggers_;
  std::shared_ptr<spdlog::logger> consoleLogger_;

  // Guards the current log file, the daily index, the callback and the rules of the set-up.
  mutable std::mutex fileMutex_;
  FilePath currentLogFile_;
  int dailyIndex_ = 0;
  NewLogFileCallback newLogFileCallback_;
  bool compareFilesByIdentity_ = false;

  // Guards what became of the day file, not yet told and not yet taken, and the standard output's
  // sink of the set-up (which alone takes the line that the day file can be written again: the
  // file holds its own note of that).
  mutable std::mutex newsMutex_;
  std::vector<WatchedFileSink::News> untoldNews_;
  std::vector<std::string> untoldNames_;
  std::deque<std::string> fileNotices_;
  std::shared_ptr<spdlog::sinks::sink> consoleSink_;

  // -1 before any set-up, else the console flag of the last one.
  std::atomic<int> console_{-1};
  std::atomic<bool> reportingError_{false};

  // Its sink is one of the shared sink's: every line logged through a set-up's sinks is on disk
  // within a second.
  LogFlusher flusher_;
};
