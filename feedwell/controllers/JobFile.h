#pragma once
// A job's bytes as they were when it was loaded, kept in a file of its own that no other program
// can open, change or even find: it has no name, in a folder of this user's alone, and is gone
// with its last holder (also when the program dies). So a job of any size runs from the disk and
// not from memory, and a program that writes the job's file anew, or cuts it short, while the job
// runs changes nothing of it. Every reader of a job's text reads it here, with what its survey
// found (JobSurvey). Read from any thread; held by shared pointer.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "feedwell/controllers/JobSurvey.h"

class JobFile {
 public:
  // Makes one copy: its room is taken on the disk before a byte is written, so a disk without
  // room refuses it at once. Its parts may be written on several threads at once.
  class Writer {
   public:
    // Throws std::system_error when the copy cannot be made or has no room.
    explicit Writer(std::uint64_t size);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Writes the bytes at offset. Throws std::system_error.
    void Write(std::uint64_t offset, std::string_view bytes) const;
    // The copy of what was written, with what its survey found; the writer is done with.
    std::shared_ptr<const JobFile> Finish(JobSurvey survey);

   private:
    int fd_;
    std::uint64_t size_;
  };

  ~JobFile();
  JobFile(const JobFile&) = delete;
  JobFile& operator=(const JobFile&) = delete;

  // Where the copies are: $XDG_CACHE_HOME/Feedwell, else ~/.cache/Feedwell.
  static std::string Folder();
  // Why a copy could not be made or read, as the predicate of a sentence: "there is not enough
  // room on the disk for its copy in ...".
  static std::string Explain(const std::system_error& error);

  std::uint64_t Size() const { return size_; }
  const JobSurvey& Survey() const { return survey_; }
  // Up to size bytes from offset into buffer: how many (0 at the end). Throws std::system_error.
  std::size_t Read(std::uint64_t offset, char* buffer, std::size_t size) const;

 private:
  JobFile(int fd, std::uint64_t size, JobSurvey survey);

  const int fd_;
  const std::uint64_t size_;
  const JobSurvey survey_;
};

// A job of a text in memory, copied and surveyed. Throws std::system_error as the writer does.
std::shared_ptr<const JobFile> MakeJobFile(std::string_view text);
