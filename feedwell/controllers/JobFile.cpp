#include "feedwell/controllers/JobFile.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>
#include <utility>

#include <boost/filesystem/operations.hpp>

#include "platform/files/RegularFile.h"
#include "platform/files/UnnamedFile.h"
#include "platform/folders/XdgFolders.h"

namespace {

constexpr const char* kMemory = "memory";

[[noreturn]] void ThrowError(int error, const char* what) { throw std::system_error(error, std::system_category(), what); }

// What the copies held in memory take of JobFile::kMemoryBytes.
std::atomic<std::uint64_t> memoryTaken{0};

// False, with nothing taken, when the bytes do not fit in what is left.
bool TakeMemory(std::uint64_t bytes) {
  std::uint64_t taken = memoryTaken.load();
  do {
    if (bytes > JobFile::kMemoryBytes - taken) return false;
  } while (!memoryTaken.compare_exchange_weak(taken, taken + bytes));
  return true;
}

void GiveMemory(std::uint64_t bytes) { memoryTaken -= bytes; }

// The folders that copies go into, in the order they are tried: the cache folder, then the
// temporary folder as the program's other temporary files find it ($TMPDIR, else /tmp).
std::vector<std::string> CopyFolders() {
  std::vector<std::string> folders;
  if (std::string cache = JobFile::Folder(); !cache.empty()) folders.push_back(std::move(cache));
  boost::system::error_code error;
  const std::string temporary = boost::filesystem::temp_directory_path(error).string();
  if (!error && !temporary.empty() && (folders.empty() || folders[0] != temporary)) folders.push_back(temporary);
  return folders;
}

// Why a place could not take a copy of that size, for the error that it gave.
std::string WhyNot(int error, std::uint64_t size, bool inMemory) {
  if (error == ENOSPC || error == EDQUOT || error == ENOMEM) {
    return inMemory ? "not enough memory" : "not enough room on its disk";
  }
  if (error == EFBIG) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur) {
      return "larger than the file-size limit of this process, " + std::to_string(limit.rlim_cur) + " bytes (ulimit -f)";
    }
    return inMemory ? "larger than memory takes" : "larger than its file system takes";
  }
  return std::system_category().message(error);
}

// The last close of a copy frees its pages and its room on the disk: a tenth of a second or more
// for a gigabyte, which no thread that lets a job go may spend (the window's thread does, when a
// job is replaced). A thread of its own closes the copies; it lives as long as the program, and
// waits for nothing but copies to close. It uses no path, and keeps a file-system context of its
// own, so that it never holds the one of the thread that started it (which may then move to
// another mount namespace, as a thread may only with a context of its own).
class Closer {
 public:
  static void Close(std::vector<int> fds) {
    // Never destroyed: a copy may be let go until the program ends.
    static Closer* const closer = new Closer();
    closer->Add(std::move(fds));
  }

 private:
  Closer() {
    try {
      std::promise<void> apart;
      std::future<void> started = apart.get_future();
      std::thread(
          [this](std::promise<void> told) {
            ::unshare(CLONE_FS);
            told.set_value();
            Run();
          },
          std::move(apart))
          .detach();
      started.wait();
      running_ = true;
    } catch (const std::system_error&) {
      // Without the thread, each copy is closed where it is let go.
    }
  }

  void Add(std::vector<int> fds) {
    if (!running_) {
      for (const int fd : fds) ::close(fd);
      return;
    }
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      fds_.insert(fds_.end(), fds.begin(), fds.end());
    }
    wake_.notify_one();
  }

  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return !fds_.empty(); });
      std::vector<int> closing;
      closing.swap(fds_);
      lock.unlock();
      for (const int fd : closing) ::close(fd);
      lock.lock();
    }
  }

  bool running_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<int> fds_;
};

}  // namespace

JobFile::Writer::Writer(std::uint64_t size, const std::vector<std::uint64_t>& partStarts) {
  std::vector<std::unique_ptr<Part>> parts;
  // Makes the parts, each a file that open gives with its room taken: 0, or the error of the
  // first that could not be made (those made are closed then).
  const auto makeParts = [&](const std::function<int()>& open) {
    for (std::size_t k = 0; k < partStarts.size(); ++k) {
      const std::uint64_t end = k + 1 < partStarts.size() ? partStarts[k + 1] : size;
      const int fd = open();
      int error = fd < 0 ? errno : 0;
      if (fd >= 0) {
        parts.push_back(std::make_unique<Part>());
        parts.back()->Begin = partStarts[k];
        parts.back()->End = end;
        parts.back()->Fd = fd;
        // A file system that takes no reservation finds out at the write that has no room.
        if (end > partStarts[k] && ::fallocate(fd, 0, 0, static_cast<off_t>(end - partStarts[k])) != 0 &&
            errno != EOPNOTSUPP) {
          error = errno;
        }
      }
      if (error != 0) {
        std::vector<int> fds;
        for (const auto& part : parts) fds.push_back(part->Fd);
        Closer::Close(std::move(fds));
        parts.clear();
        return error;
      }
    }
    return 0;
  };
  std::string detour;
  const auto notIn = [&detour](const std::string& place, const std::string& why) {
    detour += (detour.empty() ? "not in " : ", not in ") + place + " (" + why + ")";
  };
  for (const std::string& folder : CopyFolders()) {
    const int error = makeParts([&folder] { return platform::OpenUnnamedFile(folder); });
    if (error == 0) {
      copy_ = std::shared_ptr<JobFile>(new JobFile(std::move(parts), size, folder, detour, 0));
      return;
    }
    notIn(folder, WhyNot(error, size, false));
  }
  if (!TakeMemory(size)) {
    notIn(kMemory, "larger than the " + std::to_string(kMemoryBytes - memoryTaken.load()) + " bytes free of the " +
                       platform::ByteSizeText(kMemoryBytes) + " that copies may take there");
    throw CopyFailure("there is no room for its copy: " + detour);
  }
  try {
    const int error = makeParts(platform::OpenUnnamedMemoryFile);
    if (error == 0) {
      copy_ = std::shared_ptr<JobFile>(new JobFile(std::move(parts), size, kMemory, detour, size));
      return;
    }
    notIn(kMemory, WhyNot(error, size, true));
  } catch (...) {
    GiveMemory(size);
    throw;
  }
  GiveMemory(size);
  throw CopyFailure("there is no room for its copy: " + detour);
}

JobFile::Writer::~Writer() {
  const bool done = std::all_of(copy_->parts_.begin(), copy_->parts_.end(),
                                [](const auto& part) { return part->Begin + part->Written == part->End; });
  if (!done) Fail("its copy was abandoned");
}

std::shared_ptr<const JobFile> JobFile::Writer::Publish(JobSurvey survey) {
  copy_->survey_ = std::move(survey);
  return copy_;
}

void JobFile::Writer::Write(std::uint64_t offset, std::string_view bytes) const {
  JobFile& copy = *copy_;
  Part& part = copy.PartHolding(offset);
  std::uint64_t at = offset - part.Begin;
  while (!bytes.empty()) {
    const ssize_t written = ::pwrite(part.Fd, bytes.data(), bytes.size(), static_cast<off_t>(at));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) ThrowError(written < 0 ? errno : EIO, "writing the copy");
    bytes.remove_prefix(static_cast<std::size_t>(written));
    at += static_cast<std::uint64_t>(written);
  }
  {
    // Under the lock: a reader that waits has either seen the bytes or waits when they come.
    const std::lock_guard<std::mutex> lock(copy.mutex_);
    part.Written = at;
  }
  copy.written_.notify_all();
}

std::string JobFile::Writer::Explain(const std::system_error& error) const {
  const int code = error.code().value();
  const std::string& place = copy_->place_;
  if (error.code().category() == std::system_category() && (code == ENOSPC || code == EDQUOT || code == EFBIG)) {
    return place == kMemory ? "there is not enough memory for its copy"
                            : "there is not enough room on the disk for its copy in " + place;
  }
  return "its copy in " + place + " failed (" + error.what() + ")";
}

void JobFile::Writer::Fail(const std::string& reason) const {
  JobFile& copy = *copy_;
  {
    const std::lock_guard<std::mutex> lock(copy.mutex_);
    if (copy.failed_) return;
    copy.failure_ = reason;
    copy.failed_ = true;
  }
  copy.written_.notify_all();
}

JobFile::JobFile(std::vector<std::unique_ptr<Part>> parts, std::uint64_t size, std::string place, std::string detour,
                 std::uint64_t memory)
    : parts_(std::move(parts)), size_(size), place_(std::move(place)), detour_(std::move(detour)), memory_(memory) {}

JobFile::~JobFile() {
  std::vector<int> fds;
  for (const auto& part : parts_) fds.push_back(part->Fd);
  Closer::Close(std::move(fds));
  GiveMemory(memory_);
}

std::string JobFile::Folder() {
  const std::string cache = platform::CacheHomeFolder();
  return cache.empty() ? std::string() : cache + "/Feedwell";
}

std::string JobFile::RoomRefusal(std::uint64_t size) {
  try {
    const Writer probe(size);
    return {};
  } catch (const CopyFailure& failure) {
    return failure.what();
  } catch (const std::bad_alloc&) {
    return "there is not enough memory for its copy";
  }
}

JobFile::Part& JobFile::PartHolding(std::uint64_t offset) const {
  // The last part that begins at or before the offset.
  return **(std::upper_bound(parts_.begin(), parts_.end(), offset,
                             [](std::uint64_t at, const std::unique_ptr<Part>& next) { return at < next->Begin; }) -
            1);
}

void JobFile::ThrowIfFailed() const {
  if (!failed_) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  throw std::runtime_error(failure_);
}

std::size_t JobFile::Read(std::uint64_t offset, char* buffer, std::size_t size) const {
  ThrowIfFailed();
  if (offset >= size_) return 0;
  const Part& part = PartHolding(offset);
  const std::uint64_t written = part.Begin + part.Written;
  if (offset >= written) return 0;
  size = static_cast<std::size_t>(std::min<std::uint64_t>(size, written - offset));
  for (;;) {
    const ssize_t count = ::pread(part.Fd, buffer, size, static_cast<off_t>(offset - part.Begin));
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) ThrowError(errno, "reading the copy");
  }
}

void JobFile::Await(std::uint64_t offset) const {
  if (offset >= size_) return;
  const Part& part = PartHolding(offset);
  std::unique_lock<std::mutex> lock(mutex_);
  // Every copy ends: written whole, failed, or abandoned by its writer.
  written_.wait(lock, [&] { return failed_ || offset < part.Begin + part.Written; });
}

std::shared_ptr<const JobFile> MakeJobFile(std::string_view text) {
  JobFile::Writer writer(text.size());
  try {
    writer.Write(0, text);
  } catch (const std::system_error& error) {
    throw JobFile::CopyFailure(writer.Explain(error));
  }
  return writer.Publish(JobScanner::Survey(text));
}
