#pragma once
// The makers' crash-reporting facade over the crash SDK (MiniDmpSender): set up before the entry
// point, it installs the top-level exception filter, turns abort signals and pure virtual calls into
// software exceptions that reach the filter, runs registered crash callbacks and hands the crash to
// the SDK, which writes the report. Everything the filter does is async-signal-safe: it takes no
// lock, and a crash inside it is not handled again.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "platform/crash/CrashSignals.h"
#include "support/path/FilePath.h"

// What the filter does after the callbacks; each can only be turned one way.
class CrashCallbackResult {
 public:
  bool RunDefaultAction() const { return runDefaultAction_; }
  bool SendReport() const { return sendReport_; }
  bool Stop() const { return stop_; }
  void ClearRunDefaultAction() { runDefaultAction_ = false; }
  void ClearSendReport() { sendReport_ = false; }
  void SetStop() { stop_ = true; }

 private:
  bool runDefaultAction_ = true;
  bool sendReport_ = true;
  bool stop_ = false;
};

using CrashCallback =
    std::function<void(CrashCallbackResult& result, std::uint32_t code, const platform::ExceptionPointers* pointers)>;

class CrashCallbackRegistry {
 public:
  // Ids count up from 0.
  std::uint32_t Add(CrashCallback callback);
  void Remove(std::uint32_t id);
  // Calls the callbacks in ascending id order, stopping after one that sets stop. With wait off (on
  // the crash path) the callbacks are skipped when another caller holds the registry.
  void Invoke(CrashCallbackResult& result, std::uint32_t code, const platform::ExceptionPointers* pointers,
              bool wait);

 private:
  std::mutex mutex_;
  std::map<std::uint32_t, CrashCallback> callbacks_;
  std::uint32_t nextId_ = 0;
};

class CrashReporter {
 public:
  // SDK flag bits that the switches mirror.
  static constexpr std::uint32_t kSilentFlag = 0x01;
  static constexpr std::uint32_t kFirstSwitchFlag = 0x08;
  static constexpr std::uint32_t kBaseFlags = 0x24;
  static constexpr int kMiniDumpType = 32;
  static constexpr std::size_t kStackGuaranteeBytes = 51200;

  static void Init(const std::wstring& application, const std::wstring& database, const std::wstring& version,
                   bool firstSwitch, bool silent);
  static void Shutdown();

  static void SendAdditionalFile(const FilePath& path);
  // The top-level filter: callbacks, then the SDK's report; answers 1 so that the process ends.
  static long UnhandledExceptionFilter(const platform::ExceptionPointers* pointers);

  static std::uint32_t AddCrashCallback(const CrashCallback& callback);
  static std::uint32_t AddCrashCallback(CrashCallback&& callback);
  static void RemoveCrashCallback(std::uint32_t id);
  static void RemoveCrashCallback(CrashCallbackRegistry& registry, std::uint32_t id);
  static void InvokeCallbacks(CrashCallbackResult& result, std::uint32_t code,
                              const platform::ExceptionPointers* pointers);

  static void SetFirstSwitch(bool on);
  // False, nothing changed, without a sender.
  static bool SetSilent(bool on);
  static bool IsHandlingCrash();

  // The local time now as "%Y%m%d_%H%M", then the suffix.
  static std::string MakeTimestampedName(const std::string& suffix);
  static std::wstring MakeVersionString(int a, int b, int c, int d);
  static FilePath GetMinidumpPath();
  // Creates the folder and has the SDK put its reports and its log there.
  static void SetCrashFileDirectory(const FilePath& folder);
  static void ResetAppIdentifier(const std::wstring& text);
  static void SetDefaultUserEmail(const std::wstring& text);
  static void SetDefaultUserName(const std::wstring& text);

 private:
  static CrashCallbackRegistry& Registry();
  static bool firstSwitch_;
};

// The crash module's handlers, in force from Init until a program installs its own.
void OnCrashAbortSignal(int signal);
void OnCrashPureCall();

// Software exception codes of the handlers above.
constexpr std::uint32_t kAbortExceptionCode = 0xDEAD;
constexpr std::uint32_t kPureCallExceptionCode = 0xBAD;
