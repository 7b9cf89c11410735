#include "foundation/logging/LoggingEngine.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <map>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <spdlog/details/file_helper.h>
#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/ansicolor_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include "foundation/logging/DailyFileNameCalculator.h"
#include "foundation/logging/DayFileSink.h"
#include "support/text/TextConversions.h"

namespace {

constexpr const char* kLinePattern = "[%Y-%m-%d %T.%e %P] [%n] [%l] %v";
constexpr const char* kLineEnd = "\r\n";
constexpr const char* kPlaceholder = "{}";
constexpr int kLastDailyIndex = 10;
constexpr size_t kKeptLogFiles = 7;
// Well within the second in which a line is on disk, whatever the scheduling.
constexpr std::chrono::milliseconds kFlushDelay{500};

// A logger whose entries hold at most kMaxEntryBytes of their message: the bound is kept here, in
// the one step that hands every message to the sinks, so that it holds for every caller and sink.
class BoundedLogger : public spdlog::logger {
 public:
  using spdlog::logger::logger;

 protected:
  void sink_it_(const spdlog::details::log_msg& message) override {
    const spdlog::string_view_t payload = message.payload;
    if (payload.size() <= LoggingEngine::kMaxEntryBytes) return spdlog::logger::sink_it_(message);
    // Cut where a UTF-8 character begins (four bytes at most).
    std::size_t kept = LoggingEngine::kMaxEntryBytes;
    for (int back = 0; back < 3 && kept > 0 && (static_cast<unsigned char>(payload[kept]) & 0xC0) == 0x80; ++back) {
      --kept;
    }
    spdlog::memory_buf_t text;
    text.append(payload.data(), payload.data() + kept);
    fmt::format_to(std::back_inserter(text), " [... cut: the entry held {} bytes]", payload.size());
    spdlog::details::log_msg cut = message;
    cut.payload = spdlog::string_view_t(text.data(), text.size());
    spdlog::logger::sink_it_(cut);
  }
};

// The console logger that a logger request gets before any set-up, as spdlog's default logger is:
// unnamed, on a coloured standard output, with spdlog's own line pattern.
std::shared_ptr<spdlog::logger> MakeConsoleLogger() {
  return std::make_shared<BoundedLogger>("", std::make_shared<spdlog::sinks::ansicolor_stdout_sink_mt>());
}

std::unique_ptr<spdlog::formatter> MakeFormatter() {
  return std::make_unique<spdlog::pattern_formatter>(kLinePattern, spdlog::pattern_time_type::local,
                                                     kLineEnd);
}

size_t CountPlaceholders(const std::string& text) {
  size_t count = 0;
  for (size_t at = text.find(kPlaceholder); at != std::string::npos;
       at = text.find(kPlaceholder, at + 2)) {
    ++count;
  }
  return count;
}

// The part of a file name before its extension, by the daily sink's own rule.
std::string WithoutExtension(const std::string& name) {
  return std::get<0>(spdlog::details::file_helper::split_by_extension(name));
}

// Why no day file can go into the folder, in the system's words ("Not a directory" for a link to
// a device or a file in its place); empty once it is a folder, made with its parents if missing.
std::string WhyNoFolder(const FilePath& folder) {
  if (folder.CreateDirectories()) return {};
  std::error_code error;
  std::filesystem::create_directories(folder.ToUtf8(), error);
  return error ? error.message() : std::system_category().message(ENOTDIR);
}

std::string EscapeRegex(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) escaped += '\\';
    escaped += c;
  }
  return escaped;
}

}  // namespace

const std::string LoggingEngine::kCategory = "Logging";

LoggingEngine& LoggingEngine::Instance() {
  // Never destroyed, like spdlog's own registry would not be: static destructors and detached
  // threads may log until the process ends.
  static LoggingEngine* const engine = new LoggingEngine;
  return *engine;
}

LoggingEngine::LoggingEngine()
    : consoleLogger_(MakeConsoleLogger()), flusher_(kFlushDelay, [this] {
        FlushAll();
        TellFileNews();
      }) {}

bool LoggingEngine::Setup(const LoggingConfig& config, const FrontRules& rules) {
  // The pattern is checked before the folder is made, so that a refused set-up changes nothing.
  if (CountPlaceholders(config.pattern) != 1) return false;
  // Why no day file is written though a folder was given: standard output still takes every line,
  // and the user learns why.
  std::string noFile;
  const bool withFolder = !config.folder.IsEmpty();
  if (withFolder) noFile = WhyNoFolder(config.folder);
  console_ = config.console ? 1 : 0;
  {
    std::lock_guard<std::mutex> lock(fileMutex_);
    compareFilesByIdentity_ = rules.compareFilesByIdentity;
  }
  try {
    // Loggers that already exist take the pattern at once; those made later start with it.
    ForEachLogger([](const std::shared_ptr<spdlog::logger>& logger) { logger->set_formatter(MakeFormatter()); });
    if (withFolder && noFile.empty()) PruneOldLogs(config.folder, config.pattern);
    auto sink = std::make_shared<DistSink>();
    // First, so that a sink that fails after it never keeps a line from being flushed.
    sink->add_sink(flusher_.Sink());
    if (withFolder && noFile.empty()) {
      FilePath base = config.folder;
      base.Append(config.pattern);
      std::shared_ptr<DayFileSink> file;
      try {
        file = std::make_shared<DayFileSink>(base.ToUtf8());
      } catch (const std::exception& error) {
        // Not tried again: the program goes on without a day file.
        noFile = WatchedFileSink::WhyOf(error);
      }
      if (file) {
        file->set_formatter(MakeFormatter());
        sink->add_sink(std::make_shared<WatchedFileSink>(
            file, [file] { return file->filename(); }, [this](const WatchedFileSink::News& news) { OnFileNews(news); },
            [this] { flusher_.Note(); }));
      }
    }
    const std::string failure =
        noFile.empty() ? std::string()
                       : fmt::format("No log file can be opened in {}: {}. Until the program starts again, {}.",
                                     config.folder.ToUtf8(), noFile,
                                     config.console ? "the log goes to standard output only" : "nothing is logged");
    if (!failure.empty()) {
      KeepFileNotice(failure);
      // With nothing to write to, the loggers stay as they were.
      if (!config.console) {
        LogText(kCategory, spdlog::level::err, failure, rules);
        return false;
      }
    }
    std::shared_ptr<spdlog::sinks::sink> out;
    if (config.console) {
      out = std::make_shared<spdlog::sinks::stdout_sink_mt>();
      out->set_formatter(MakeFormatter());
      sink->add_sink(out);
    }
    {
      std::lock_guard<std::mutex> lock(newsMutex_);
      consoleSink_ = out;
    }
    SetSink(sink);
    if (withFolder || config.console) flusher_.Start();
    if (!failure.empty()) {
      LogText(kCategory, spdlog::level::err, failure, rules);
      return false;
    }
    const FilePath current = CurrentLogFile();
    LogText(kCategory, spdlog::level::info,
            current.IsEmpty() ? "Setup Logging" : "Setup Logging, logging to " + current.ToUtf8(),
            rules);
    return true;
  } catch (...) {
    return false;
  }
}

bool LoggingEngine::TearDown(const FrontRules& rules) {
  try {
    LogText(kCategory, spdlog::level::info, "Destroy Logging", rules);
    flusher_.Stop();
    ResetSink();
    {
      std::lock_guard<std::mutex> lock(newsMutex_);
      untoldNews_.clear();
      consoleSink_.reset();
    }
    std::lock_guard<std::mutex> lock(registryMutex_);
    loggers_.clear();
    consoleLogger_.reset();
    return true;
  } catch (...) {
    return false;
  }
}

void LoggingEngine::ResetForTests() {
  flusher_.Stop();
  ResetSink();
  {
    std::lock_guard<std::mutex> lock(newsMutex_);
    untoldNews_.clear();
    untoldNames_.clear();
    fileNotices_.clear();
    consoleSink_.reset();
  }
  {
    std::lock_guard<std::mutex> lock(registryMutex_);
    loggers_.clear();
    consoleLogger_ = MakeConsoleLogger();
  }
  {
    std::lock_guard<std::mutex> lock(fileMutex_);
    currentLogFile_.Clear();
    dailyIndex_ = 0;
    newLogFileCallback_ = nullptr;
    compareFilesByIdentity_ = false;
  }
  console_ = -1;
  reportingError_ = false;
}

std::shared_ptr<spdlog::logger> LoggingEngine::Fallback(const FrontRules& rules) const {
  const int console = console_;
  const bool useConsole = console < 0 ? rules.consoleBeforeSetup : console == 1;
  if (!useConsole) return nullptr;
  std::lock_guard<std::mutex> lock(registryMutex_);
  return consoleLogger_;
}

std::shared_ptr<spdlog::logger> LoggingEngine::Registered(const std::string& name) const {
  std::lock_guard<std::mutex> lock(registryMutex_);
  const auto found = loggers_.find(name);
  return found == loggers_.end() ? nullptr : found->second;
}

template <typename Action>
void LoggingEngine::ForEachLogger(const Action& action) const {
  std::vector<std::shared_ptr<spdlog::logger>> loggers;
  {
    std::lock_guard<std::mutex> lock(registryMutex_);
    for (const auto& entry : loggers_) loggers.push_back(entry.second);
    if (consoleLogger_) loggers.push_back(consoleLogger_);
  }
  for (const auto& logger : loggers) action(logger);
}

std::shared_ptr<spdlog::logger> LoggingEngine::GetLogger(const std::string& name,
                                                         const FrontRules& rules) {
  try {
    if (!HasSink()) return Fallback(rules);
    if (auto existing = Registered(name)) return existing;
    std::lock_guard<std::mutex> lock(creationMutex_);
    if (!sharedSink_) return Fallback(rules);
    if (auto existing = Registered(name)) return existing;
    // The logger's own distributing sink: sinks given to the shared one later do not reach it.
    auto own = std::make_shared<DistSink>(sharedSink_->sinks());
    auto logger = std::make_shared<BoundedLogger>(name, std::move(own));
    logger->set_formatter(MakeFormatter());
    // Loggers keep spdlog's default level, info.
    logger->set_level(spdlog::level::info);
    logger->flush_on(spdlog::level::warn);
    logger->set_error_handler(
        [](const std::string& message) { LoggingEngine::Instance().HandleLoggingError(message); });
    std::lock_guard<std::mutex> registryLock(registryMutex_);
    return loggers_.emplace(name, std::move(logger)).first->second;
  } catch (...) {
    try {
      if (auto existing = Registered(name)) return existing;
      return Fallback(rules);
    } catch (...) {
      return nullptr;
    }
  }
}

void LoggingEngine::LogText(const std::string& name, spdlog::level::level_enum level,
                            const std::string& text, const FrontRules& rules) {
  try {
    const auto logger = GetLogger(name, rules);
    if (logger && logger->should_log(level)) logger->log(level, spdlog::string_view_t(text));
  } catch (...) {
  }
}

void LoggingEngine::FlushAll() {
  try {
    ForEachLogger([](const std::shared_ptr<spdlog::logger>& logger) { logger->flush(); });
  } catch (...) {
  }
}

LoggingEngine::FrontRules LoggingEngine::SetupRules() const {
  std::lock_guard<std::mutex> lock(fileMutex_);
  // Only after a set-up, so the console rule is settled.
  return FrontRules{false, compareFilesByIdentity_};
}

void LoggingEngine::HandleLoggingError(const std::string& message) {
  if (reportingError_.exchange(true)) return;
  // Error handlers sit only on loggers made after a set-up.
  LogText(kCategory, spdlog::level::err, "Error from logging: " + message, SetupRules());
  reportingError_ = false;
}

std::string LoggingEngine::WhereLinesGo() const {
  return console_ == 1 ? "Until it can be, the log goes to standard output only." : "Until it can be, the log is lost.";
}

void LoggingEngine::OnFileNews(const WatchedFileSink::News& news) {
  {
    std::lock_guard<std::mutex> lock(newsMutex_);
    untoldNews_.push_back(news);
  }
  flusher_.Note();
}

void LoggingEngine::OnNameNews(const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(newsMutex_);
    untoldNames_.push_back(text);
  }
  flusher_.Note();
}

void LoggingEngine::TellFileNews() {
  std::vector<WatchedFileSink::News> news;
  std::vector<std::string> names;
  std::shared_ptr<spdlog::sinks::sink> console;
  {
    std::lock_guard<std::mutex> lock(newsMutex_);
    news.swap(untoldNews_);
    names.swap(untoldNames_);
    console = consoleSink_;
  }
  for (const std::string& text : names) {
    KeepFileNotice(text);
    LogText(kCategory, spdlog::level::warn, text, SetupRules());
  }
  for (const WatchedFileSink::News& item : news) {
    if (!item.writable) {
      const std::string text = item.text + " " + WhereLinesGo();
      KeepFileNotice(text);
      LogText(kCategory, spdlog::level::err, text, SetupRules());
      continue;
    }
    KeepFileNotice(item.text);
    // The file has its own note of what it lacks.
    if (!console) continue;
    try {
      console->log(spdlog::details::log_msg(kCategory, spdlog::level::warn, item.text));
      console->flush();
    } catch (...) {
    }
  }
}

void LoggingEngine::KeepFileNotice(const std::string& text) {
  std::lock_guard<std::mutex> lock(newsMutex_);
  fileNotices_.push_back(text);
  if (fileNotices_.size() > kKeptFileNotices) fileNotices_.pop_front();
}

std::vector<std::string> LoggingEngine::TakeFileNotices() {
  std::lock_guard<std::mutex> lock(newsMutex_);
  std::vector<std::string> taken(fileNotices_.begin(), fileNotices_.end());
  fileNotices_.clear();
  return taken;
}

FilePath LoggingEngine::CurrentLogFile() const {
  std::lock_guard<std::mutex> lock(fileMutex_);
  return currentLogFile_;
}

bool LoggingEngine::HasNewLogFileCallback() const {
  std::lock_guard<std::mutex> lock(fileMutex_);
  return static_cast<bool>(newLogFileCallback_);
}

void LoggingEngine::SetNewLogFileCallback(NewLogFileCallback callback) {
  std::lock_guard<std::mutex> lock(fileMutex_);
  newLogFileCallback_ = std::move(callback);
}

void LoggingEngine::ClearNewLogFileCallback() {
  std::lock_guard<std::mutex> lock(fileMutex_);
  newLogFileCallback_ = nullptr;
}

void LoggingEngine::NotifyNewLogFile() {
  NewLogFileCallback callback;
  FilePath current;
  {
    std::lock_guard<std::mutex> lock(fileMutex_);
    callback = newLogFileCallback_;
    current = currentLogFile_;
  }
  if (!callback) throw std::bad_function_call();
  callback(current);
}

bool LoggingEngine::HasSink() const { return static_cast<bool>(SharedSink()); }

std::shared_ptr<LoggingEngine::DistSink> LoggingEngine::SharedSink() const {
  std::lock_guard<std::mutex> lock(creationMutex_);
  return sharedSink_;
}

void LoggingEngine::ResetSink() { SetSink(nullptr); }

void LoggingEngine::SetSink(std::shared_ptr<DistSink> sink) {
  std::shared_ptr<DistSink> previous;
  {
    std::lock_guard<std::mutex> lock(creationMutex_);
    previous = std::exchange(sharedSink_, std::move(sink));
  }
  // The previous sink, and a day file that only it holds, closes here, outside the lock.
}

std::string LoggingEngine::DayFileName(const std::string& base, bool withExtension) const {
  const size_t at = base.rfind(kPlaceholder);
  if (at == std::string::npos) {
    throw std::invalid_argument("log file name without \"{}\": " + base);
  }
  int index;
  {
    std::lock_guard<std::mutex> lock(fileMutex_);
    index = dailyIndex_;
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  std::string name = base;
  name.replace(at, 2,
               fmt::format("{:04d}-{:02d}-{:02d}_{}", local.tm_year + 1900, local.tm_mon + 1,
                           local.tm_mday, index));
  if (withExtension) name += ".log";
  return name;
}

void LoggingEngine::PruneOldLogs(const FilePath& folder, const std::string& pattern) const {
  if (folder.GetKind() != FilePath::kDirectory) return;
  // The names the daily sink writes: the pattern without its extension, the date part in place
  // of "{}", then ".log". Everything but the placeholder is literal text.
  const std::string stem = WithoutExtension(pattern);
  const size_t at = stem.find(kPlaceholder);
  const std::string expression = at == std::string::npos
                                     ? EscapeRegex(stem) + R"(\.log)"
                                     : EscapeRegex(stem.substr(0, at)) + R"([\d_-]+)" +
                                           EscapeRegex(stem.substr(at + 2)) + R"(\.log)";
  std::vector<FilePath> files;
  if (!folder.FindFiles(Utf8ToWide(expression), files) || files.size() <= kKeptLogFiles) return;

  std::vector<std::pair<std::int64_t, FilePath>> dated;
  for (FilePath& file : files) {
    std::int64_t seconds;
    file.GetLastWriteTime(seconds);  // INT64_MIN when unreadable: older than all others
    dated.emplace_back(seconds, std::move(file));
  }
  std::stable_sort(dated.begin(), dated.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i + kKeptLogFiles < dated.size(); ++i) {
    if (dated[i].second.Exists()) dated[i].second.Remove();
  }
}

std::string LoggingEngine::NameDayFile(const std::string& base) {
  const std::string stem = WithoutExtension(base);
  {
    std::lock_guard<std::mutex> lock(fileMutex_);
    dailyIndex_ = 0;
  }
  // The first name that could not be opened, and why.
  std::string passedOver;
  for (;;) {
    const std::string candidate = DayFileName(stem, true);
    if (const std::string why = DayFileSink::WhyNotOpened(candidate); !why.empty()) {
      if (passedOver.empty()) passedOver = candidate + " cannot be opened: " + why;
      std::lock_guard<std::mutex> lock(fileMutex_);
      if (dailyIndex_ < kLastDailyIndex) {
        ++dailyIndex_;
        continue;
      }
      dailyIndex_ = 0;
      throw spdlog::spdlog_ex("Failed opening file " + candidate + " for writing: " + why);
    }
    // Something in the day file's place (a FIFO, a link, a folder, a file of another user) is told.
    if (!passedOver.empty()) OnNameNews("The log goes to " + candidate + ", since " + passedOver + ".");
    NewLogFileCallback callback;
    FilePath current;
    {
      std::lock_guard<std::mutex> lock(fileMutex_);
      const bool changed = currentLogFile_.IsEmpty() ||
                           (compareFilesByIdentity_ ? !currentLogFile_.IsEquivalent(candidate)
                                                    : currentLogFile_.ToUtf8() != candidate);
      if (changed) {
        currentLogFile_ = FilePath(candidate);
        callback = newLogFileCallback_;
        current = currentLogFile_;
      }
    }
    if (callback) callback(current);
    return candidate;
  }
}

std::string dateonly_daily_file_name_enum_calculator::calc_filename(const std::string& fileName,
                                                                    const std::tm&) {
  return LoggingEngine::Instance().NameDayFile(fileName);
}
