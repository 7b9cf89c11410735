/*
 * Connects the process-wide crash hooks to one MiniDmpSender and one callback registry. Init
 * installs the exception filter, creates the sender and then routes SIGABRT and pure virtual calls
 * into RaiseException, each with its own code. The filter announces the crash, runs the callbacks
 * and passes the exception to the sender unless a callback has cleared the report. Methods that
 * configure the sender do nothing before Init or after Shutdown.
 */
#include "glaskin/CrashReporter.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <memory>
#include <utility>

#include "foundation/logging/utLogging.h"
#include "platform/crash/MiniDmpSender.h"

namespace {

const char kCategory[] = "Crash";

// Null before Init and after Shutdown, so code outside Init tests it before use.
std::unique_ptr<MiniDmpSender> sender;
// True while the filter runs. It is atomic because two threads can crash at the same time.
std::atomic<bool> inFilter{false};

void WriteToStandardError(const char* text, std::size_t length) {
  const ssize_t ignored = ::write(STDERR_FILENO, text, length);
  (void)ignored;
}

}  // namespace

bool CrashReporter::firstSwitch_ = false;

std::uint32_t CrashCallbackRegistry::Add(CrashCallback callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Taken under the lock, so concurrent callers get different ids. Removing a callback does not
  // free its id for reuse.
  const std::uint32_t id = nextId_++;
  callbacks_.emplace(id, std::move(callback));
  return id;
}

void CrashCallbackRegistry::Remove(std::uint32_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  callbacks_.erase(id);
}

void CrashCallbackRegistry::Invoke(CrashCallbackResult& result, std::uint32_t code,
                                   const platform::ExceptionPointers* pointers, bool wait) {
  // Locking is deferred because the wait argument decides how to take the mutex. It stays held
  // while the callbacks run, so a callback must not add or remove callbacks in the same registry:
  // the mutex is not recursive.
  std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
  if (wait) {
    lock.lock();
  } else if (!lock.try_lock()) {
    return;
  }
  for (const auto& [id, callback] : callbacks_) {
    // Calling an empty std::function would throw, so empty entries are passed over.
    if (callback) callback(result, code, pointers);
    if (result.Stop()) break;
  }
}

CrashCallbackRegistry& CrashReporter::Registry() {
  static CrashCallbackRegistry registry;
  return registry;
}

void CrashReporter::Init(const std::wstring& application, const std::wstring& database, const std::wstring& version,
                         bool firstSwitch, bool silent) {
  firstSwitch_ = firstSwitch;
  // Made now, so that the filter never has to construct it.
  Registry();
  platform::SetUnhandledExceptionFilter(&CrashReporter::UnhandledExceptionFilter);
  // Silent alone gives 0x24 | 0x01 = 0x25; with the first switch as well it is 0x2D.
  const std::uint32_t flags = kBaseFlags | (silent ? kSilentFlag : 0) | (firstSwitch ? kFirstSwitchFlag : 0);
  sender = std::make_unique<MiniDmpSender>(application.c_str(), database.c_str(), version.c_str(), nullptr, flags);
  // The abort and pure-call hooks go in after the sender exists, so the exceptions they raise find
  // one to write the report.
  platform::SetPureCallHandler(&OnCrashPureCall);
  sender->setMiniDumpType(kMiniDumpType);
  int error = 0;
  if (!platform::ReserveSignalStack(kStackGuaranteeBytes, error)) {
    utLogFormatToCategory(kCategory, 4, L"Could not set stack guarantee. Error: {}", static_cast<std::uint32_t>(error));
  }
  std::signal(SIGABRT, &OnCrashAbortSignal);
}

void CrashReporter::Shutdown() { sender.reset(); }

void CrashReporter::SendAdditionalFile(const FilePath& path) {
  if (sender) sender->sendAdditionalFile(path.ToWString().c_str());
}

long CrashReporter::UnhandledExceptionFilter(const platform::ExceptionPointers* pointers) {
  // exchange returns the previous value, so a crash inside the filter, or in another thread while
  // it runs, leaves here without callbacks or a second report.
  if (inFilter.exchange(true)) return 1;
  // The logger takes locks that the crashed code may hold, so the line goes to standard error.
  static const char kDetected[] = "Crash Detected!\n";
  // The size less one leaves out the terminating null.
  WriteToStandardError(kDetected, sizeof kDetected - 1);
  // Callbacks receive code 0 when the exception carries no record.
  const std::uint32_t code = pointers && pointers->record ? pointers->record->code : 0;
  CrashCallbackResult result;
  // Does not wait: the crashed thread may itself hold the registry's mutex, and waiting for it
  // would hang the process.
  Registry().Invoke(result, code, pointers, false);
  if (result.SendReport() && sender) sender->unhandledExceptionHandler(pointers);
  inFilter = false;
  return 1;
}

std::uint32_t CrashReporter::AddCrashCallback(const CrashCallback& callback) { return Registry().Add(callback); }

std::uint32_t CrashReporter::AddCrashCallback(CrashCallback&& callback) { return Registry().Add(std::move(callback)); }

void CrashReporter::RemoveCrashCallback(std::uint32_t id) { Registry().Remove(id); }

void CrashReporter::RemoveCrashCallback(CrashCallbackRegistry& registry, std::uint32_t id) { registry.Remove(id); }

void CrashReporter::InvokeCallbacks(CrashCallbackResult& result, std::uint32_t code,
                                    const platform::ExceptionPointers* pointers) {
  Registry().Invoke(result, code, pointers, true);
}

void CrashReporter::SetFirstSwitch(bool on) {
  if (!sender || on == firstSwitch_) return;
  firstSwitch_ = on;
  const std::uint32_t flags = sender->getFlags();
  // Only the one bit changes: 0x25 becomes 0x2D when on and returns to 0x25 when off.
  sender->setFlags(on ? flags | kFirstSwitchFlag : flags & ~kFirstSwitchFlag);
}

bool CrashReporter::SetSilent(bool on) {
  if (!sender) return false;
  const std::uint32_t flags = sender->getFlags();
  return sender->setFlags(on ? flags | kSilentFlag : flags & ~kSilentFlag);
}

bool CrashReporter::IsHandlingCrash() { return inFilter; }

std::string CrashReporter::MakeTimestampedName(const std::string& suffix) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  char stamp[32] = {};
  // The stamp has 13 characters and a resolution of one minute, so two calls within a minute give
  // the same name. If the local time cannot be had, the stamp stays empty and the suffix alone is
  // returned.
  if (::localtime_r(&now, &local)) std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M", &local);
  return stamp + suffix;
}

std::wstring CrashReporter::MakeVersionString(int a, int b, int c, int d) {
  return std::to_wstring(a) + L"." + std::to_wstring(b) + L"." + std::to_wstring(c) + L"." + std::to_wstring(d);
}

FilePath CrashReporter::GetMinidumpPath() {
  if (!sender) return {};
  wchar_t buffer[1024] = {};
  // The size is counted in wide characters, not bytes. The zeroed buffer reads as an empty path if
  // nothing is written to it.
  sender->getMinidumpPath(buffer, 1024);
  return FilePath(buffer);
}

void CrashReporter::SetCrashFileDirectory(const FilePath& folder) {
  if (!sender) return;
  folder.CreateDirectories();
  sender->setUserZipPath((folder / FilePath(MakeTimestampedName("-crash.zip"))).ToWString().c_str());
  sender->setLogFilePath((folder / FilePath(MakeTimestampedName("-bugsplat.log"))).ToWString().c_str());
}

void CrashReporter::ResetAppIdentifier(const std::wstring& text) {
  if (sender) sender->resetAppIdentifier(text.c_str());
}

void CrashReporter::SetDefaultUserEmail(const std::wstring& text) {
  if (sender) sender->setDefaultUserEmail(text.c_str());
}

void CrashReporter::SetDefaultUserName(const std::wstring& text) {
  if (sender) sender->setDefaultUserName(text.c_str());
}

void OnCrashAbortSignal(int) { platform::RaiseException(kAbortExceptionCode); }

void OnCrashPureCall() { platform::RaiseException(kPureCallExceptionCode); }
