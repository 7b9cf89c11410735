#include "feedwell/controllers/JobFile.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <future>
#include <stdexcept>
#include <thread>
#include <utility>

#include "platform/files/UnnamedFile.h"
#include "platform/folders/XdgFolders.h"

namespace {

[[noreturn]] void ThrowError(int error, const char* what) { throw std::system_error(error, std::system_category(), what); }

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
  const std::string folder = Folder();
  std::vector<std::unique_ptr<Part>> parts;
  const auto fail = [&](int error, const char* what) {
    std::vector<int> fds;
    for (const auto& part : parts) fds.push_back(part->Fd);
    Closer::Close(std::move(fds));
    ThrowError(error, what);
  };
  for (std::size_t k = 0; k < partStarts.size(); ++k) {
    const std::uint64_t end = k + 1 < partStarts.size() ? partStarts[k + 1] : size;
    const int fd = platform::OpenUnnamedFile(folder);
    if (fd < 0) fail(errno, "making the copy");
    parts.push_back(std::make_unique<Part>());
    parts.back()->Begin = partStarts[k];
    parts.back()->End = end;
    parts.back()->Fd = fd;
    // A file system that takes no reservation finds out at the write that has no room.
    if (end > partStarts[k] && ::fallocate(fd, 0, 0, static_cast<off_t>(end - partStarts[k])) != 0 &&
        errno != EOPNOTSUPP) {
      fail(errno, "taking the copy's room");
    }
  }
  copy_ = std::shared_ptr<JobFile>(new JobFile(std::move(parts), size));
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

JobFile::JobFile(std::vector<std::unique_ptr<Part>> parts, std::uint64_t size) : parts_(std::move(parts)), size_(size) {}

JobFile::~JobFile() {
  std::vector<int> fds;
  for (const auto& part : parts_) fds.push_back(part->Fd);
  Closer::Close(std::move(fds));
}

std::string JobFile::Folder() {
  const std::string cache = platform::CacheHomeFolder();
  return cache.empty() ? std::string() : cache + "/Feedwell";
}

std::string JobFile::Explain(const std::system_error& error) {
  const int code = error.code().value();
  if (error.code().category() == std::system_category() && (code == ENOSPC || code == EDQUOT || code == EFBIG)) {
    return "there is not enough room on the disk for its copy in " + Folder();
  }
  return std::string("its copy in ") + Folder() + " failed (" + error.what() + ")";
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
  writer.Write(0, text);
  return writer.Publish(JobScanner::Survey(text));
}
