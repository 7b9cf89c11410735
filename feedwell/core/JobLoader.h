#pragma once
// Loads job files off the window's thread, one at a time in the order asked. A load takes only a
// regular file of at most the limit (a FIFO or a device is never opened: it could block, or act on
// a machine) and reads it twice. First it surveys it whole, in parts on as many threads as the
// computer has cores (four at most), each part a block at a time, noting a hash of each block; so
// a load costs a few blocks of memory whatever the file's size. Then, once the job is handed over,
// it copies the file into the job's own copy (JobFile), each block checked against the first
// reading: the job's first lines go out while the rest is copied. A file that changes while it is
// read (a program still writing it) is refused, or, in the second reading, fails its job's copy
// before any line that was not checked goes out.
//
// Threads: the loader's thread does the loads, with helpers for the parts of a large file; the
// window's thread asks (Load), and takes each finished load at its poll (Take). That hand-over,
// under one lock, and the count of the bytes read so far (an atomic) are all that the threads
// share. Every wait of the loader's thread ends with the loader: the destructor abandons the load
// under way at its next block and those waiting.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "feedwell/controllers/JobFile.h"

class JobLoader {
 public:
  // The largest job file; a larger one is refused.
  static constexpr std::uint64_t kMaxBytes = 1ULL << 30;
  // At most this many loads wait behind the one under way; one more is refused.
  static constexpr std::size_t kMaxWaiting = 100;

  // What a load gave: the job's copy, or why there is none (the predicate of a sentence about the
  // file) and whether the user is told (a file that exists and is refused for its size, for want
  // of memory or disk, or for a change while it was read) or only the log.
  struct Result {
    std::string Name;
    // Empty for a job that came as a text.
    std::string Path;
    std::shared_ptr<const JobFile> Job;
    std::string Reason;
    bool Tell = false;
    // Sent over the network: its lines may not write the board's settings, which the controller
    // that runs it judges again as it starts.
    bool FromNetwork = false;
  };
  // The load under way: its job's name, how much of it is read, and since when it runs.
  struct Progress {
    std::string Name;
    int Percent = 0;
    std::chrono::steady_clock::duration Elapsed{};
  };

  JobLoader() = default;
  ~JobLoader();

  JobLoader(const JobLoader&) = delete;
  JobLoader& operator=(const JobLoader&) = delete;

  // "it is larger than 1 GiB (N bytes)".
  static std::string TooLarge(std::uint64_t size);

  // Loads the file at path as the job named name, after the loads asked before.
  void Load(std::string name, std::string path);
  // A job made already (from a text) takes its turn after the loads asked before it.
  void Pass(Result done);
  // The next finished load, in the order asked; none while it runs.
  std::optional<Result> Take();
  // Nothing is loading, waiting, or left to take.
  bool Idle() const;
  // The load under way, if any.
  std::optional<Progress> UnderWay() const;

 private:
  struct Request {
    Result Done;
    // Set while the file is still to be read.
    bool Pending = false;
  };

  // What is left of a load once its job is handed over.
  class Copy;

  void Add(Request request);
  void Run();
  // Reads and surveys the file, and makes its job's copy, of which rest writes what the job's
  // first lines do not need; abandoned, with neither job nor reason, once stop_ is set.
  Result LoadFile(const std::string& name, const std::string& path, std::unique_ptr<Copy>& rest);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Request> requests_;
  std::deque<Result> results_;
  // The load under way (an empty name: none) and its start.
  std::string loading_;
  std::chrono::steady_clock::time_point loadingSince_;
  // Its file's size and the bytes read of it so far, which its threads count.
  std::atomic<std::uint64_t> total_{0};
  std::atomic<std::uint64_t> read_{0};
  bool stopping_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};
