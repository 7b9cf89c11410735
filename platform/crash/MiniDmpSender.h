#pragma once
// Our crash-reporting SDK, in the shape of the one the design names: it keeps the program's identity
// and options, and on a crash writes a report folder (the crash's signal or code, faulting address
// and backtrace, with copies of the additional files) into its report folder. It uploads nothing.
//
// Everything a crash needs is prepared beforehand in fixed buffers, so that the crash handler
// allocates nothing, takes no lock and writes only through system calls.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "platform/crash/CrashSignals.h"

class MiniDmpSender {
 public:
  // Flag bits: no message on standard error after a report.
  static constexpr std::uint32_t kSilent = 0x01;
  static constexpr std::size_t kMaxAdditionalFiles = 8;
  static constexpr std::size_t kMaxPath = 1024;

  // The folder below which crash folders are made, for senders constructed from now on; made when a
  // crash needs it. No folder: reports go nowhere but standard error.
  static void SetDefaultReportFolder(const char* folder);

  MiniDmpSender(const wchar_t* application, const wchar_t* database, const wchar_t* version,
                const wchar_t* notes, std::uint32_t flags);
  virtual ~MiniDmpSender();

  MiniDmpSender(const MiniDmpSender&) = delete;
  MiniDmpSender& operator=(const MiniDmpSender&) = delete;

  void setMiniDumpType(int type);
  std::uint32_t getFlags() const { return flags_; }
  bool setFlags(std::uint32_t flags);

  // Writes the report of the crash; answers 1. Async-signal-safe.
  long unhandledExceptionHandler(const platform::ExceptionPointers* pointers);

  // A file copied into every report; false when the list is full or the path too long.
  bool sendAdditionalFile(const wchar_t* path);
  // Reports go into the folder of this path (where a packed report would be placed).
  void setUserZipPath(const wchar_t* path);
  // Each written report adds a line naming its folder to this file.
  void setLogFilePath(const wchar_t* path);
  // The folder of the last report, or the report folder before any crash.
  void getMinidumpPath(wchar_t* buffer, std::size_t length) const;
  void resetAppIdentifier(const wchar_t* text);
  void setDefaultUserEmail(const wchar_t* text);
  void setDefaultUserName(const wchar_t* text);

 private:
  struct Text {
    char bytes[kMaxPath] = {};
    std::size_t length = 0;
    bool Assign(const wchar_t* text);
    bool Assign(const char* text, std::size_t size);
  };

  bool MakeCrashFolder(Text& folder) const;
  void WriteReport(int descriptor, const platform::ExceptionPointers* pointers) const;
  void CopyAdditionalFiles(const Text& folder) const;
  void NoteInLogFile(const Text& folder) const;

  Text application_;
  Text database_;
  Text version_;
  Text notes_;
  Text identifier_;
  Text email_;
  Text user_;
  Text reportFolder_;
  Text logFile_;
  Text lastReport_;
  Text additionalFiles_[kMaxAdditionalFiles];
  std::size_t additionalFileCount_ = 0;
  std::uint32_t flags_;
  int dumpType_ = 0;
  // Local time's offset from UTC at construction, so that a crash can name its time without the
  // time-zone functions.
  long utcOffsetSeconds_ = 0;
  pid_t process_;
};
