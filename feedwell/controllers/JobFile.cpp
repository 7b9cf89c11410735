/*
 * Passes a job's bytes from its writer to its readers while the copying still goes on. The writer
 * takes the whole room first, then puts bytes into a part's file and only afterwards raises that
 * part's count. Readers look only below the count, or sleep until it passes their offset. Counts
 * and the failure flag change under the mutex for the sake of those sleepers, but are atomic, so
 * Read takes no lock unless the copy failed. Failure is final: Read then throws even for bytes
 * already written.
 */
#include "feedwell/controllers/JobFile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <stdexcept>
#include <utility>

namespace {

constexpr const char* kMemory = JobCopyPlaces::kMemory;

[[noreturn]] void ThrowError(int error, const char* what) { throw std::system_error(error, std::system_category(), what); }

}  // namespace

JobFile::Writer::Writer(std::uint64_t size, const std::vector<std::uint64_t>& partStarts) {
  std::string refusal;
  const std::optional<JobCopyPlaces::Room> room = JobCopyPlaces::Take(size, partStarts, refusal);
  if (!room) throw CopyFailure(refusal);
  try {
    copy_ = std::shared_ptr<JobFile>(new JobFile(*room, partStarts, size));
  } catch (...) {
    JobCopyPlaces::GiveBack(room->Files, room->Memory);
    throw;
  }
}

JobFile::Writer::~Writer() {
  // An empty part is done from the start. When the copy has already failed, Fail keeps the earlier
  // reason and this one is dropped.
  const bool done = std::all_of(copy_->parts_.begin(), copy_->parts_.end(),
                                [](const auto& part) { return part->Begin + part->Written == part->End; });
  if (!done) Fail("its copy was abandoned");
}

std::shared_ptr<const JobFile> JobFile::Writer::Publish(JobSurvey survey) {
  // Readers take the survey without a lock, so it must be in place before they get the copy.
  copy_->survey_ = std::move(survey);
  return copy_;
}

// The bytes must lie within one part and follow on from what it holds, as its count simply becomes
// the end of this write: a gap would be offered to readers as written. An error midway leaves the
// count as it was.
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
  // Room can run out here although it was taken beforehand, since some file systems take no
  // reservation.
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

JobFile::JobFile(const JobCopyPlaces::Room& room, const std::vector<std::uint64_t>& partStarts, std::uint64_t size)
    : parts_(PartsIn(room.Files, partStarts, size)),
      size_(size),
      place_(room.Place),
      detour_(room.Detour),
      memory_(room.Memory) {}

std::vector<std::unique_ptr<JobFile::Part>> JobFile::PartsIn(const std::vector<int>& files,
                                                             const std::vector<std::uint64_t>& partStarts,
                                                             std::uint64_t size) {
  std::vector<std::unique_ptr<Part>> parts;
  for (std::size_t k = 0; k < files.size(); ++k) {
    parts.push_back(std::make_unique<Part>());
    parts.back()->Begin = partStarts[k];
    parts.back()->End = k + 1 < partStarts.size() ? partStarts[k + 1] : size;
    parts.back()->Fd = files[k];
  }
  return parts;
}

JobFile::~JobFile() {
  std::vector<int> fds;
  for (const auto& part : parts_) fds.push_back(part->Fd);
  JobCopyPlaces::GiveBack(std::move(fds), memory_);
}

// Needs the first part to begin at 0, or the step back would leave the vector. With starts 0, 100
// and 200, offset 150 finds the part at 200 and steps back to the one at 100.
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
  // In a part written whole from 0 to 100, 50 bytes asked for at 90 become 10; the caller comes
  // back at 100 for the next part.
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

std::string JobFile::Text() const {
  std::string text(static_cast<std::size_t>(size_), '\0');
  std::size_t read = 0;
  while (read < text.size()) {
    // Without the wait, Read would give 0 for bytes not written yet and end the loop early. After
    // a failure the wait returns and Read throws.
    Await(read);
    const std::size_t count = Read(read, text.data() + read, text.size() - read);
    if (count == 0) break;
    read += count;
  }
  text.resize(read);
  return text;
}

std::shared_ptr<const JobFile> MakeJobFile(std::string_view text) {
  JobFile::Writer writer(text.size());
  try {
    writer.Write(0, text);
  } catch (const std::system_error& error) {
    throw JobFile::CopyFailure(writer.Explain(error));
  }
  // The one part is whole by now, so the writer's destructor does not fail the copy.
  return writer.Publish(JobScanner::Survey(text));
}
