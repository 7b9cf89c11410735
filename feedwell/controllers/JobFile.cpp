#include "feedwell/controllers/JobFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/files/UnnamedFile.h"
#include "platform/folders/XdgFolders.h"

namespace {

[[noreturn]] void ThrowError(int error, const char* what) { throw std::system_error(error, std::system_category(), what); }

}  // namespace

JobFile::Writer::Writer(std::uint64_t size) : fd_(platform::OpenUnnamedFile(Folder())), size_(size) {
  if (fd_ < 0) ThrowError(errno, "making the copy");
  // A file system that takes no reservation finds out at the write that has no room.
  if (size > 0 && ::fallocate(fd_, 0, 0, static_cast<off_t>(size)) != 0 && errno != EOPNOTSUPP) {
    const int error = errno;
    ::close(fd_);
    ThrowError(error, "taking the copy's room");
  }
}

JobFile::Writer::~Writer() {
  if (fd_ >= 0) ::close(fd_);
}

void JobFile::Writer::Write(std::uint64_t offset, std::string_view bytes) const {
  while (!bytes.empty()) {
    const ssize_t written = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) ThrowError(written < 0 ? errno : EIO, "writing the copy");
    bytes.remove_prefix(static_cast<std::size_t>(written));
    offset += static_cast<std::uint64_t>(written);
  }
}

std::shared_ptr<const JobFile> JobFile::Writer::Finish(JobSurvey survey) {
  const int fd = std::exchange(fd_, -1);
  return std::shared_ptr<const JobFile>(new JobFile(fd, size_, std::move(survey)));
}

JobFile::JobFile(int fd, std::uint64_t size, JobSurvey survey) : fd_(fd), size_(size), survey_(std::move(survey)) {}

JobFile::~JobFile() { ::close(fd_); }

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

std::size_t JobFile::Read(std::uint64_t offset, char* buffer, std::size_t size) const {
  for (;;) {
    const ssize_t count = ::pread(fd_, buffer, size, static_cast<off_t>(offset));
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) ThrowError(errno, "reading the copy");
  }
}

std::shared_ptr<const JobFile> MakeJobFile(std::string_view text) {
  JobFile::Writer writer(text.size());
  writer.Write(0, text);
  return writer.Finish(JobScanner::Survey(text));
}
