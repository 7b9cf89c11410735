#pragma once
// A job's bytes as they were when it was loaded, kept in files of its own that no other program
// can open, change or even find: they have no name, and are gone with their last holder (also when
// the program dies). So a large job never runs from memory, and a program that writes the job's
// file anew, or cuts it short, while the job runs changes nothing of it. Every reader of a job's
// text reads it here, with what its survey found (JobSurvey).
//
// A copy goes into the first place that can hold it whole (JobCopyPlaces): the cache folder, else
// the temporary folder, else memory. Its room is taken before a byte is written, and given back
// with its last holder.
//
// The copy is read while it is written: a large job's first lines go out while the rest is still
// being copied, far faster than any machine takes them. A copy written on several threads has a
// file for each thread's part (writers of one file wait for each other), each written in order
// from its start. A copy that cannot be finished has failed, and its readers learn why. Read from
// any thread; held by shared pointer.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "feedwell/controllers/JobCopyPlaces.h"
#include "feedwell/controllers/JobSurvey.h"

class JobFile {
 public:
  // Why a job has no copy, as the predicate of a sentence about the job: "there is no room for
  // its copy: not in ... (...), not in memory (...)".
  class CopyFailure : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  // Makes one copy, in the first place that can hold it whole.
  class Writer {
   public:
    // A copy of size bytes in parts that begin at these offsets (the first at 0). Throws
    // CopyFailure when no place can hold it.
    explicit Writer(std::uint64_t size, const std::vector<std::uint64_t>& partStarts = {0});
    // A copy left unfinished fails.
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // The copy, with what its survey found, for its readers; it goes on being written.
    std::shared_ptr<const JobFile> Publish(JobSurvey survey);
    // Writes the next bytes of the part that holds offset. Throws std::system_error.
    void Write(std::uint64_t offset, std::string_view bytes) const;
    // Why a write failed, as the predicate of a sentence: "there is not enough room on the disk
    // for its copy in ...".
    std::string Explain(const std::system_error& error) const;
    // The copy cannot be finished, for this reason (the predicate of a sentence).
    void Fail(const std::string& reason) const;

   private:
    std::shared_ptr<JobFile> copy_;
  };

  ~JobFile();
  JobFile(const JobFile&) = delete;
  JobFile& operator=(const JobFile&) = delete;

  // What the copies held in memory may take together.
  static constexpr std::uint64_t kMemoryBytes = JobCopyPlaces::kMemoryBytes;

  std::uint64_t Size() const { return size_; }
  // Where the copy is: its folder, or "memory".
  const std::string& Place() const { return place_; }
  // The places tried before it, each with why it could not hold the copy: "not in ... (...), not
  // in ... (...)"; empty for a copy in the cache folder.
  const std::string& Detour() const { return detour_; }
  const JobSurvey& Survey() const { return survey_; }
  // Up to size bytes from offset into buffer, within one part and of what is written so far: how
  // many; 0 at the end, and where nothing is written yet. Throws std::runtime_error (a
  // std::system_error when it cannot be read) once the copy failed.
  std::size_t Read(std::uint64_t offset, char* buffer, std::size_t size) const;
  // Waits until the byte at offset is written, or the copy ended or failed (Read then tells).
  void Await(std::uint64_t offset) const;
  // The whole text, once it is written, for a job small enough to hold in memory (one from the
  // network). Throws as Read does.
  std::string Text() const;

 private:
  struct Part {
    std::uint64_t Begin;
    std::uint64_t End;
    int Fd;
    // The bytes written of it, from its start.
    std::atomic<std::uint64_t> Written{0};
  };

  // The copy in the room taken for it, whose files hold the parts that begin at these offsets: it
  // owns the room once it is made.
  JobFile(const JobCopyPlaces::Room& room, const std::vector<std::uint64_t>& partStarts, std::uint64_t size);
  static std::vector<std::unique_ptr<Part>> PartsIn(const std::vector<int>& files,
                                                    const std::vector<std::uint64_t>& partStarts, std::uint64_t size);

  Part& PartHolding(std::uint64_t offset) const;
  // Throws the failure, if any.
  void ThrowIfFailed() const;

  const std::vector<std::unique_ptr<Part>> parts_;
  const std::uint64_t size_;
  const std::string place_;
  const std::string detour_;
  // What it takes of kMemoryBytes.
  const std::uint64_t memory_;
  JobSurvey survey_;
  mutable std::mutex mutex_;
  mutable std::condition_variable written_;
  std::atomic<bool> failed_{false};
  std::string failure_;
};

// A job of a text in memory, copied and surveyed. Throws JobFile::CopyFailure.
std::shared_ptr<const JobFile> MakeJobFile(std::string_view text);
