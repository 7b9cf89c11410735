#include "feedwell/core/JobLoader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/files/RegularFile.h"
#include "support/function/utFunction.h"

namespace {

// What each of a load's threads reads at a time.
constexpr std::size_t kBlockBytes = 1 << 20;
// A file is read in parts on several threads only when each part is at least this large.
constexpr std::uint64_t kMinPartBytes = 8 << 20;
constexpr unsigned kMaxParts = 4;
// Where a part would begin, its line is looked for this far.
constexpr std::size_t kLineSearchBytes = 64 * 1024;

const char kNoMemory[] = "there is not enough memory for it";
const char kChanged[] =
    "it changed while it was read (a program may still be writing it); load it again once it is complete";

std::string ErrorText(int error) { return std::system_category().message(error); }

// A hash of a block of the file, to find out a block that a second reading finds changed.
std::uint64_t BlockHash(std::string_view bytes) {
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
  std::uint64_t lanes[4] = {1, 2, 3, 4};
  std::size_t at = 0;
  for (; at + 32 <= bytes.size(); at += 32) {
    for (int lane = 0; lane < 4; ++lane) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + at + 8 * lane, sizeof word);
      lanes[lane] = (lanes[lane] ^ word) * kMultiplier;
      lanes[lane] ^= lanes[lane] >> 29;
    }
  }
  for (; at < bytes.size(); ++at) lanes[0] = (lanes[0] ^ static_cast<unsigned char>(bytes[at])) * kMultiplier;
  std::uint64_t hash = bytes.size();
  for (const std::uint64_t lane : lanes) {
    hash = (hash ^ lane) * kMultiplier;
    hash ^= hash >> 31;
  }
  return hash;
}

// One part of a file, read on a thread of its own: [Begin, End), what the reading found (its
// survey, the hash of each block, its first and last bytes) and what went wrong.
struct Part {
  std::uint64_t Begin = 0;
  std::uint64_t End = 0;
  JobSurvey Survey;
  std::vector<std::uint64_t> Hashes;
  char First = 0;
  char Last = 0;
  // The file ended before the part did, or went on after its size.
  bool Shorter = false;
  bool Longer = false;
  std::string Failure;
  bool Tell = false;
};

// The start of the first line after offset from (after a line feed, or a carriage return without
// one), within kLineSearchBytes; 0 when there is none.
std::uint64_t LineStartAfter(int file, std::uint64_t from, std::uint64_t size) {
  std::array<char, kLineSearchBytes> window;
  const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(window.size(), size - from));
  const ssize_t count = ::pread(file, window.data(), wanted, static_cast<off_t>(from));
  for (ssize_t i = 0; i + 1 < count; ++i) {
    if (window[i] == '\n' || (window[i] == '\r' && window[i + 1] != '\n')) return from + static_cast<std::uint64_t>(i) + 1;
  }
  return 0;
}

// The parts of a file of this size, each beginning a line.
std::vector<Part> Split(int file, std::uint64_t size) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const auto count = static_cast<unsigned>(std::clamp<std::uint64_t>(size / kMinPartBytes, 1, std::min(cores, kMaxParts)));
  std::vector<Part> parts(1);
  for (unsigned k = 1; k < count; ++k) {
    const std::uint64_t start = LineStartAfter(file, size / count * k, size);
    if (start <= parts.back().Begin || start >= size) continue;
    parts.back().End = start;
    parts.emplace_back().Begin = start;
  }
  parts.back().End = size;
  return parts;
}

// Runs read on each part, on a thread for each but the first, which this thread reads; a part
// whose thread cannot be started is read on this one too.
template <typename Read>
void ReadParts(std::vector<Part>& parts, Read read) {
  std::vector<std::thread> helpers;
  try {
    for (std::size_t k = 1; k < parts.size(); ++k) helpers.emplace_back([&, k] { read(parts[k]); });
  } catch (const std::system_error&) {
  }
  read(parts[0]);
  for (std::size_t k = helpers.size() + 1; k < parts.size(); ++k) read(parts[k]);
  for (std::thread& helper : helpers) helper.join();
}

// Reads [at, at + block.size()) of the file into block: false, with the reason or the file's end
// noted in the part, when it cannot.
bool ReadBlock(int file, std::uint64_t at, std::string& block, Part& part) {
  for (;;) {
    const ssize_t count = ::pread(file, block.data(), block.size(), static_cast<off_t>(at));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      part.Failure = ErrorText(errno);
      return false;
    }
    block.resize(static_cast<std::size_t>(count));
    if (count == 0) part.Shorter = true;
    return count > 0;
  }
}

// The first reading: the part's survey and the hash of each of its blocks.
void SurveyPart(int file, std::uint64_t size, Part& part, std::atomic<std::uint64_t>& read, const std::atomic<bool>& stop) {
  try {
    std::string block;
    JobScanner scanner(part.Begin == 0);
    for (std::uint64_t at = part.Begin; at < part.End && !stop;) {
      block.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kBlockBytes, part.End - at)));
      if (!ReadBlock(file, at, block, part)) return;
      if (at == part.Begin) part.First = block.front();
      part.Last = block.back();
      scanner.Add(block);
      part.Hashes.push_back(BlockHash(block));
      at += block.size();
      read += block.size();
    }
    // The last part looks past the size the file had: one that grew, or whose size says nothing
    // (a file of the kernel's), is found out.
    if (part.End == size && !stop) {
      char past = 0;
      const ssize_t count = ::pread(file, &past, 1, static_cast<off_t>(part.End));
      if (count < 0) {
        part.Failure = ErrorText(errno);
        return;
      }
      part.Longer = count > 0;
    }
    part.Survey = scanner.Finish();
  } catch (const std::bad_alloc&) {
    part.Failure = kNoMemory;
    part.Tell = true;
  }
}

// The second reading, into the copy, from the block given: each block as the first reading found
// it, or the part's failure.
void CopyPart(int file, const JobFile::Writer& copy, Part& part, std::size_t firstBlock, const std::atomic<bool>& stop) {
  try {
    std::string block;
    for (std::size_t index = firstBlock; index < part.Hashes.size() && !stop; ++index) {
      const std::uint64_t at = part.Begin + index * kBlockBytes;
      block.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kBlockBytes, part.End - at)));
      if (!ReadBlock(file, at, block, part) || block.size() != std::min<std::uint64_t>(kBlockBytes, part.End - at) ||
          BlockHash(block) != part.Hashes[index]) {
        if (part.Failure.empty()) part.Failure = kChanged;
        return;
      }
      copy.Write(at, block);
    }
  } catch (const std::bad_alloc&) {
    part.Failure = kNoMemory;
  } catch (const std::system_error& error) {
    part.Failure = copy.Explain(error);
  }
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

}  // namespace

// What is left of a load once its job is handed over: the rest of its copy, read from the file
// a second time and checked against what the first reading found.
class JobLoader::Copy {
 public:
  Copy(int file, std::vector<Part> parts, std::unique_ptr<JobFile::Writer> copy)
      : file_(file), parts_(std::move(parts)), copy_(std::move(copy)) {}
  ~Copy() { ::close(file_); }

  // The first block, before the job is handed over: its first lines are there at once. Why it
  // failed, if it did.
  std::string CopyFirstBlock(const std::atomic<bool>& stop) {
    Part first = parts_[0];
    first.Hashes.resize(std::min<std::size_t>(1, first.Hashes.size()));
    CopyPart(file_, *copy_, first, 0, stop);
    if (!first.Failure.empty()) copy_->Fail(first.Failure);
    return first.Failure;
  }
  // The rest; a copy that fails fails its job (JobFile).
  void Finish(const std::atomic<bool>& stop) {
    ReadParts(parts_, [&](Part& part) { CopyPart(file_, *copy_, part, &part == &parts_[0] ? 1 : 0, stop); });
    for (const Part& part : parts_) {
      if (!part.Failure.empty()) {
        copy_->Fail(part.Failure);
        return;
      }
    }
  }

 private:
  const int file_;
  std::vector<Part> parts_;
  std::unique_ptr<JobFile::Writer> copy_;
};

JobLoader::~JobLoader() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  stop_ = true;
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

std::string JobLoader::TooLarge(std::uint64_t size) { return platform::TooLargeReason(size, kMaxBytes); }

void JobLoader::Load(std::string name, std::string path) {
  Request request;
  request.Done.Name = std::move(name);
  request.Done.Path = std::move(path);
  request.Pending = true;
  Add(std::move(request));
}

void JobLoader::Pass(Result done) { Add(Request{std::move(done), false}); }

void JobLoader::Add(Request request) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (requests_.size() >= kMaxWaiting) {
      request.Done.Job.reset();
      request.Done.Reason = "too many toolpaths wait to be loaded";
      request.Done.Tell = true;
      results_.push_back(std::move(request.Done));
      return;
    }
    requests_.push_back(std::move(request));
  }
  wake_.notify_one();
  if (thread_.joinable()) return;
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error& error) {
    // Nothing loads without the thread: what waits is refused.
    const std::lock_guard<std::mutex> lock(mutex_);
    for (Request& waiting : requests_) {
      waiting.Done.Job.reset();
      waiting.Done.Reason = std::string("it could not be loaded: ") + error.what();
      waiting.Done.Tell = true;
      results_.push_back(std::move(waiting.Done));
    }
    requests_.clear();
  }
}

std::optional<JobLoader::Result> JobLoader::Take() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (results_.empty()) return std::nullopt;
  Result result = std::move(results_.front());
  results_.pop_front();
  return result;
}

bool JobLoader::Idle() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return requests_.empty() && results_.empty() && loading_.empty();
}

std::optional<JobLoader::Progress> JobLoader::UnderWay() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (loading_.empty()) return std::nullopt;
  const std::uint64_t total = total_;
  const int percent = total == 0 ? 0 : static_cast<int>(std::min<std::uint64_t>(read_ * 100 / total, 100));
  return Progress{loading_, percent, std::chrono::steady_clock::now() - loadingSince_};
}

void JobLoader::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Woken by a request, or by the loader's end.
    wake_.wait(lock, [this] { return stopping_ || !requests_.empty(); });
    if (stopping_) return;
    Request request = std::move(requests_.front());
    requests_.pop_front();
    if (request.Pending) {
      loading_ = request.Done.Name.empty() ? request.Done.Path : request.Done.Name;
      loadingSince_ = std::chrono::steady_clock::now();
      total_ = read_ = 0;
      lock.unlock();
      std::unique_ptr<Copy> rest;
      Result result = LoadFile(request.Done.Name, request.Done.Path, rest);
      lock.lock();
      loading_.clear();
      if (stopping_) return;
      results_.push_back(std::move(result));
      if (rest) {
        // The job is handed over; the rest of its copy is written meanwhile.
        lock.unlock();
        rest->Finish(stop_);
        rest.reset();
        lock.lock();
        if (stopping_) return;
      }
      continue;
    }
    results_.push_back(std::move(request.Done));
  }
}

JobLoader::Result JobLoader::LoadFile(const std::string& name, const std::string& path, std::unique_ptr<Copy>& rest) {
  Result result{name, path, nullptr, {}, false};
  struct stat opened {};
  platform::FileRead outcome = platform::FileRead::Read;
  int file = platform::OpenRegularFile(path, kMaxBytes, opened, outcome, result.Reason);
  // A file that exists and is too large is told; one that is missing or is no file, only logged.
  if (file < 0) {
    result.Tell = outcome == platform::FileRead::TooLarge;
    return result;
  }
  utStackFunction<> closeFile([&file] {
    if (file >= 0) ::close(file);
  });
  const auto refuse = [&](std::string reason) {
    result.Reason = std::move(reason);
    result.Tell = true;
    return result;
  };
  const auto size = static_cast<std::uint64_t>(opened.st_size);
  total_ = size;
  try {
    std::vector<Part> parts = Split(file, size);
    ReadParts(parts, [&](Part& part) { SurveyPart(file, size, part, read_, stop_); });
    if (stop_) return Result{};
    bool changed = false;
    for (std::size_t k = 0; k < parts.size(); ++k) {
      const Part& part = parts[k];
      if (!part.Failure.empty()) {
        result.Reason = part.Failure;
        result.Tell = part.Tell;
        return result;
      }
      // Each part began a line as it was read, or the file changed under the split.
      changed = changed || part.Shorter || part.Longer ||
                (k > 0 && !(parts[k - 1].Last == '\n' || (parts[k - 1].Last == '\r' && part.First != '\n')));
    }
    struct stat after {};
    if (changed || ::fstat(file, &after) != 0 || !SameFile(opened, after)) return refuse(kChanged);
    JobSurvey survey = std::move(parts[0].Survey);
    for (std::size_t k = 1; k < parts.size(); ++k) survey.Append(parts[k].Survey);
    std::vector<std::uint64_t> starts;
    for (const Part& part : parts) starts.push_back(part.Begin);
    auto copy = std::make_unique<JobFile::Writer>(size, starts);
    result.Job = copy->Publish(std::move(survey));
    rest = std::make_unique<Copy>(std::exchange(file, -1), std::move(parts), std::move(copy));
    if (std::string failure = rest->CopyFirstBlock(stop_); !failure.empty()) {
      rest.reset();
      result.Job.reset();
      return refuse(std::move(failure));
    }
  } catch (const std::bad_alloc&) {
    return refuse(kNoMemory);
  } catch (const JobFile::CopyFailure& failure) {
    return refuse(failure.what());
  }
  return result;
}
