#include "feedwell/core/JobLoader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <exception>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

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

// One part of a file, read and surveyed on a thread of its own: [Begin, End), its first and last
// bytes as read, and what went wrong.
struct Part {
  std::uint64_t Begin = 0;
  std::uint64_t End = 0;
  JobSurvey Survey;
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

void ReadPart(int file, std::uint64_t size, const JobFile::Writer& copy, Part& part, std::atomic<std::uint64_t>& read,
              const std::atomic<bool>& stop) {
  try {
    std::vector<char> block(static_cast<std::size_t>(std::min<std::uint64_t>(kBlockBytes, part.End - part.Begin)));
    JobScanner scanner(part.Begin == 0);
    for (std::uint64_t at = part.Begin; at < part.End && !stop;) {
      const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), part.End - at));
      const ssize_t count = ::pread(file, block.data(), wanted, static_cast<off_t>(at));
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) {
        part.Failure = ErrorText(errno);
        return;
      }
      if (count == 0) {
        part.Shorter = true;
        return;
      }
      const std::string_view bytes(block.data(), static_cast<std::size_t>(count));
      if (at == part.Begin) part.First = bytes.front();
      part.Last = bytes.back();
      scanner.Add(bytes);
      copy.Write(at, bytes);
      at += bytes.size();
      read += bytes.size();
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
  } catch (const std::system_error& error) {
    part.Failure = JobFile::Explain(error);
    part.Tell = true;
  } catch (const std::exception& error) {
    part.Failure = std::string("it could not be loaded: ") + error.what();
    part.Tell = true;
  }
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

}  // namespace

JobLoader::~JobLoader() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  stop_ = true;
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

std::string JobLoader::TooLarge(std::uint64_t size) {
  return "it is larger than 1 GiB (" + std::to_string(size) + " bytes)";
}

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
      Result result = LoadFile(request.Done.Name, request.Done.Path);
      lock.lock();
      loading_.clear();
      if (stopping_) return;
      request.Done = std::move(result);
    }
    results_.push_back(std::move(request.Done));
  }
}

JobLoader::Result JobLoader::LoadFile(const std::string& name, const std::string& path) {
  Result result{name, path, nullptr, {}, false};
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    result.Reason = ErrorText(errno);
    return result;
  }
  if (!S_ISREG(status.st_mode)) {
    result.Reason = S_ISDIR(status.st_mode) ? "it is a folder" : "it is not a regular file";
    return result;
  }
  const auto tooLarge = [&](std::uint64_t size) {
    result.Reason = TooLarge(size);
    result.Tell = true;
    return result;
  };
  if (static_cast<std::uint64_t>(status.st_size) > kMaxBytes) return tooLarge(static_cast<std::uint64_t>(status.st_size));
  // Without blocking, and looked at again once open, in case the path was replaced meanwhile.
  const int file = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (file < 0) {
    result.Reason = ErrorText(errno);
    return result;
  }
  const utStackFunction<> closeFile([file] { ::close(file); });
  struct stat opened {};
  if (::fstat(file, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    result.Reason = "it is not a regular file";
    return result;
  }
  const auto size = static_cast<std::uint64_t>(opened.st_size);
  if (size > kMaxBytes) return tooLarge(size);
  total_ = size;
  try {
    JobFile::Writer copy(size);
    std::vector<Part> parts = Split(file, size);
    std::vector<std::thread> helpers;
    // A part whose thread cannot be started is read on this one.
    try {
      for (std::size_t k = 1; k < parts.size(); ++k) {
        helpers.emplace_back([&, k] { ReadPart(file, size, copy, parts[k], read_, stop_); });
      }
    } catch (const std::system_error&) {
    }
    ReadPart(file, size, copy, parts[0], read_, stop_);
    for (std::size_t k = helpers.size() + 1; k < parts.size(); ++k) ReadPart(file, size, copy, parts[k], read_, stop_);
    for (std::thread& helper : helpers) helper.join();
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
    if (changed || ::fstat(file, &after) != 0 || !SameFile(opened, after)) {
      result.Reason = kChanged;
      result.Tell = true;
      return result;
    }
    JobSurvey survey = std::move(parts[0].Survey);
    for (std::size_t k = 1; k < parts.size(); ++k) survey.Append(parts[k].Survey);
    result.Job = copy.Finish(std::move(survey));
  } catch (const std::bad_alloc&) {
    result.Reason = kNoMemory;
    result.Tell = true;
  } catch (const std::system_error& error) {
    result.Reason = JobFile::Explain(error);
    result.Tell = true;
  }
  return result;
}
