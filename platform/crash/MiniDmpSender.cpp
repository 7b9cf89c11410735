/*
 * Turns a crash into a folder holding report.txt and copies of chosen files. The constructor and
 * setters convert wide text to UTF-8 through std::string, which may allocate, so they belong
 * before the crash; what they store is then read from fixed buffers. The handler makes the
 * folders, writes the report, copies the files, adds a line to the log file and remembers the
 * folder, and a failure in one of the later steps does not stop those after it. Unless silenced,
 * it ends with a message on standard error.
 */
#include "platform/crash/MiniDmpSender.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/files/RegularFile.h"
#include "support/text/TextConversions.h"

namespace {

char defaultReportFolder[MiniDmpSender::kMaxPath] = {};

// Text assembled in a fixed buffer, for the crash handler: no allocation, cut short when full.
class Line {
 public:
  Line& operator<<(const char* text) {
    while (text && *text && length_ < sizeof bytes_) bytes_[length_++] = *text++;
    return *this;
  }
  // Digits are produced lowest first and appended in reverse, with zeros up to the width: 7 with
  // width 2 gives "07". A width above 24 would overrun the digit buffer.
  Line& Decimal(unsigned long long value, int width = 1) {
    char digits[24];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0 || count < width);
    while (count > 0 && length_ < sizeof bytes_) bytes_[length_++] = digits[--count];
    return *this;
  }
  // Prints exactly width digits, so higher ones are dropped: 11 with width 8 gives 0x0000000B. The
  // width may be at most 16, since a wider one would shift by 64 bits or more.
  Line& Hex(unsigned long long value, int width) {
    static const char kDigits[] = "0123456789ABCDEF";
    *this << "0x";
    for (int shift = (width - 1) * 4; shift >= 0; shift -= 4) {
      const char digit[2] = {kDigits[(value >> shift) & 0xF], '\0'};
      *this << digit;
    }
    return *this;
  }
  void WriteTo(int descriptor) const {
    std::size_t written = 0;
    while (written < length_) {
      const ssize_t result = ::write(descriptor, bytes_ + written, length_ - written);
      // An interrupted write is repeated and a partial one continued; after another error the rest
      // of the text is given up.
      if (result < 0 && errno == EINTR) continue;
      if (result <= 0) return;
      written += static_cast<std::size_t>(result);
    }
  }
  const char* CString() {
    // In a full buffer the terminator replaces the last character. The pointer lives no longer
    // than this Line.
    bytes_[length_ < sizeof bytes_ ? length_ : sizeof bytes_ - 1] = '\0';
    return bytes_;
  }

 private:
  char bytes_[MiniDmpSender::kMaxPath + 256];
  std::size_t length_ = 0;
};

struct CivilTime {
  long long year;
  unsigned month, day, hour, minute, second;
};

// The calendar date of a count of days since 1970-01-01 (the proleptic Gregorian calendar).
CivilTime ToCivilTime(long long seconds) {
  long long days = seconds / 86400;
  long long rest = seconds % 86400;
  // Division rounds towards zero, so times before 1970 need a borrowed day: -1 becomes day -1 with
  // 86399 seconds, 23:59:59 on 31 December 1969.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Counts days from 1 March of year 0, so that a leap day falls at the end of its year. For
  // 951782400 seconds, day 11016 becomes 730484: era 4, day of era 146096, year of era 399, day of
  // year 365, month index 11, which gives 29 February 2000.
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
  CivilTime time{};
  time.day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  time.month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  // January and February close a year that began in March, so they belong to the next calendar
  // year.
  time.year = static_cast<long long>(yearOfEra) + era * 400 + (time.month <= 2 ? 1 : 0);
  time.hour = static_cast<unsigned>(rest / 3600);
  time.minute = static_cast<unsigned>(rest / 60 % 60);
  time.second = static_cast<unsigned>(rest % 60);
  return time;
}

const char* SignalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

// Makes every missing folder of the path; true when it exists as a folder afterwards.
bool MakeFolders(const char* path) {
  char partial[MiniDmpSender::kMaxPath];
  const std::size_t length = std::strlen(path);
  if (length == 0 || length >= sizeof partial) return false;
  // Starting at 1 skips a leading slash, which would otherwise yield an empty name. "/a/b" makes
  // "/a", then "/a/b".
  for (std::size_t i = 1; i <= length; ++i) {
    if (path[i] != '/' && path[i] != '\0') continue;
    std::memcpy(partial, path, i);
    partial[i] = '\0';
    if (::mkdir(partial, 0700) != 0 && errno != EEXIST) return false;
  }
  // EEXIST also comes back for a plain file of that name, so the last word is whether the path is
  // a folder.
  struct stat status {};
  return ::stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

const char* FileNameOf(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

}  // namespace

bool MiniDmpSender::Text::Assign(const char* text, std::size_t size) {
  // One byte is kept for the terminator, and text that does not fit leaves the former value
  // untouched.
  if (size >= sizeof bytes) return false;
  std::memcpy(bytes, text, size);
  bytes[size] = '\0';
  length = size;
  return true;
}

bool MiniDmpSender::Text::Assign(const wchar_t* text) {
  const std::string utf8 = WideToUtf8(text);
  return Assign(utf8.data(), utf8.size());
}

void MiniDmpSender::SetDefaultReportFolder(const char* folder) {
  // Null clears the folder, while a path that is too long keeps the previous one.
  const std::size_t length = folder ? std::strlen(folder) : 0;
  if (length >= sizeof defaultReportFolder) return;
  std::memcpy(defaultReportFolder, folder ? folder : "", length);
  defaultReportFolder[length] = '\0';
}

MiniDmpSender::MiniDmpSender(const wchar_t* application, const wchar_t* database, const wchar_t* version,
                             const wchar_t* notes, std::uint32_t flags)
    : flags_(flags), process_(::getpid()) {
  application_.Assign(application);
  database_.Assign(database);
  version_.Assign(version);
  notes_.Assign(notes);
  reportFolder_.Assign(defaultReportFolder, std::strlen(defaultReportFolder));
  const time_t now = ::time(nullptr);
  struct tm local {};
  if (::localtime_r(&now, &local)) utcOffsetSeconds_ = local.tm_gmtoff;
  // The first backtrace loads the unwinder; a crash must not be the first.
  void* frames[1];
  ::backtrace(frames, 1);
}

MiniDmpSender::~MiniDmpSender() = default;

void MiniDmpSender::setMiniDumpType(int type) { dumpType_ = type; }

bool MiniDmpSender::setFlags(std::uint32_t flags) {
  flags_ = flags;
  return true;
}

bool MiniDmpSender::sendAdditionalFile(const wchar_t* path) {
  // The count rises only once the path has been stored, so a refused path leaves its slot for the
  // next call.
  if (additionalFileCount_ == kMaxAdditionalFiles || !additionalFiles_[additionalFileCount_].Assign(path)) {
    return false;
  }
  ++additionalFileCount_;
  return true;
}

void MiniDmpSender::setUserZipPath(const wchar_t* path) {
  Text zip;
  if (!zip.Assign(path)) return;
  const char* name = FileNameOf(zip.bytes);
  // Keeps the trailing slash: "/var/crash/app.zip" gives "/var/crash/". A bare file name leaves
  // the folder empty, and then no report is written.
  reportFolder_.Assign(zip.bytes, static_cast<std::size_t>(name - zip.bytes));
}

void MiniDmpSender::setLogFilePath(const wchar_t* path) { logFile_.Assign(path); }

void MiniDmpSender::getMinidumpPath(wchar_t* buffer, std::size_t length) const {
  if (!buffer || length == 0) return;
  const Text& path = lastReport_.length ? lastReport_ : reportFolder_;
  const std::wstring wide = Utf8ToWide(path.bytes);
  // A longer path is cut to length - 1 characters, so the result is terminated in every case.
  const std::size_t count = wide.size() < length ? wide.size() : length - 1;
  wide.copy(buffer, count);
  buffer[count] = L'\0';
}

void MiniDmpSender::resetAppIdentifier(const wchar_t* text) { identifier_.Assign(text); }
void MiniDmpSender::setDefaultUserEmail(const wchar_t* text) { email_.Assign(text); }
void MiniDmpSender::setDefaultUserName(const wchar_t* text) { user_.Assign(text); }

long MiniDmpSender::unhandledExceptionHandler(const platform::ExceptionPointers* pointers) {
  Text folder;
  // The length is tested first because MakeCrashFolder reads the folder's last character. The
  // folder text stays empty when no crash folder could be made.
  const bool made = reportFolder_.length && MakeFolders(reportFolder_.bytes) && MakeCrashFolder(folder);
  if (made) {
    Line reportPath;
    reportPath << folder.bytes << "/report.txt";
    const int descriptor = ::open(reportPath.CString(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor >= 0) {
      WriteReport(descriptor, pointers);
      ::close(descriptor);
    }
    CopyAdditionalFiles(folder);
    NoteInLogFile(folder);
    lastReport_ = folder;
  }
  if (!(flags_ & kSilent)) {
    Line message;
    message << application_.bytes << " crashed; " << (made ? "report in " : "no report written") << folder.bytes
            << "\n";
    message.WriteTo(STDERR_FILENO);
  }
  return 1;
}

// <report folder>/<date>_<time>-crash-<process>, with "-2", "-3", ... when a crash of the same
// second and process already took the name.
bool MiniDmpSender::MakeCrashFolder(Text& folder) const {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const CivilTime time = ToCivilTime(static_cast<long long>(now.tv_sec) + utcOffsetSeconds_);
  // The limit keeps a crashing process from searching for a free name without end.
  for (unsigned attempt = 1; attempt <= 100; ++attempt) {
    Line name;
    name << reportFolder_.bytes << (reportFolder_.bytes[reportFolder_.length - 1] == '/' ? "" : "/");
    name.Decimal(static_cast<unsigned long long>(time.year), 4).Decimal(time.month, 2).Decimal(time.day, 2);
    name << "_";
    name.Decimal(time.hour, 2).Decimal(time.minute, 2).Decimal(time.second, 2);
    name << "-crash-";
    name.Decimal(static_cast<unsigned long long>(process_));
    if (attempt > 1) (name << "-").Decimal(attempt);
    const char* path = name.CString();
    // mkdir both tests and takes the name in one step, so two processes cannot end up sharing a
    // folder. Only a name already in use leads to another attempt.
    if (::mkdir(path, 0700) == 0) return folder.Assign(path, std::strlen(path));
    if (errno != EEXIST) return false;
  }
  return false;
}

void MiniDmpSender::WriteReport(int descriptor, const platform::ExceptionPointers* pointers) const {
  const platform::ExceptionRecord* record = pointers ? pointers->record : nullptr;
  Line head;
  head << "Crash report\nApplication: " << application_.bytes << "\nVersion: " << version_.bytes << "\nDatabase: "
       << database_.bytes << "\nProcess: ";
  head.Decimal(static_cast<unsigned long long>(process_)) << "\nDump type: ";
  head.Decimal(static_cast<unsigned long long>(dumpType_)) << "\n";
  // Written before the record and the stack are touched, so a second fault there still leaves the
  // program's identity in the file.
  head.WriteTo(descriptor);
  Line crash;
  if (record) {
    crash << "Exception code: ";
    crash.Hex(record->code, 8) << "\n";
    // A software exception has signal 0 and no faulting address, so its code stands alone.
    if (record->signal != 0) {
      crash << "Signal: ";
      crash.Decimal(static_cast<unsigned long long>(record->signal)) << " (" << SignalName(record->signal) << ")\n";
      crash << "Address: ";
      crash.Hex(reinterpret_cast<std::uintptr_t>(record->address), 16) << "\n";
    }
  }
  if (identifier_.length) crash << "Identifier: " << identifier_.bytes << "\n";
  if (user_.length) crash << "User: " << user_.bytes << "\n";
  if (email_.length) crash << "Email: " << email_.bytes << "\n";
  if (notes_.length) crash << "Notes: " << notes_.bytes << "\n";
  crash << "Backtrace:\n";
  // Must be written before the trace, because backtrace_symbols_fd writes straight to the
  // descriptor and its frames would otherwise precede the heading.
  crash.WriteTo(descriptor);
  void* frames[64];
  const int count = ::backtrace(frames, 64);
  ::backtrace_symbols_fd(frames, count, descriptor);
}

void MiniDmpSender::CopyAdditionalFiles(const Text& folder) const {
  for (std::size_t i = 0; i < additionalFileCount_; ++i) {
    // A FIFO in the file's place would hold the crashing process for ever.
    platform::OpenRefusal refusal;
    const int source = platform::OpenOnlyRegularFile(additionalFiles_[i].bytes, O_RDONLY, 0, refusal);
    if (source < 0) continue;
    Line target;
    target << folder.bytes << "/" << FileNameOf(additionalFiles_[i].bytes);
    // O_EXCL lets the first of two files with the same name win; the later one is skipped, as is
    // one named report.txt when the report already exists.
    const int copy = ::open(target.CString(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    char buffer[4096];
    ssize_t count = 0;
    while (copy >= 0 && (count = ::read(source, buffer, sizeof buffer)) != 0) {
      if (count < 0 && errno == EINTR) continue;
      // A read error or a short write ends this copy, keeping what was written so far, and the
      // loop goes on to the next file.
      if (count < 0 || ::write(copy, buffer, static_cast<std::size_t>(count)) != count) break;
    }
    if (copy >= 0) ::close(copy);
    ::close(source);
  }
}

void MiniDmpSender::NoteInLogFile(const Text& folder) const {
  if (!logFile_.length) return;
  platform::OpenRefusal refusal;
  // O_APPEND places the line after whatever the log holds at that moment, even if another
  // descriptor is writing to it.
  const int descriptor = platform::OpenOnlyRegularFile(logFile_.bytes, O_WRONLY | O_CREAT | O_APPEND, 0600, refusal);
  if (descriptor < 0) return;
  Line line;
  line << "Crash report written to " << folder.bytes << "\n";
  line.WriteTo(descriptor);
  ::close(descriptor);
}
