#include "feedwell/controllers/JobCopyPlaces.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <future>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include <boost/filesystem/operations.hpp>

#include "platform/files/RegularFile.h"
#include "platform/files/UnnamedFile.h"
#include "platform/folders/XdgFolders.h"

namespace {

// What the copies held in memory take of JobCopyPlaces::kMemoryBytes.
std::atomic<std::uint64_t> memoryTaken{0};

// False, with nothing taken, when the bytes do not fit in what is left.
bool TakeMemory(std::uint64_t bytes) {
  std::uint64_t taken = memoryTaken.load();
  do {
    if (bytes > JobCopyPlaces::kMemoryBytes - taken) return false;
  } while (!memoryTaken.compare_exchange_weak(taken, taken + bytes));
  return true;
}

void GiveMemory(std::uint64_t bytes) { memoryTaken -= bytes; }

void CloseAll(const std::vector<int>& files) {
  for (const int fd : files) ::close(fd);
}

// Closes the files of the rooms given back, then gives back their memory. Its thread lives as
// long as the program and waits for nothing but rooms to close. It uses no path, and keeps a
// file-system context of its own, so that it never holds the one of the thread that started it
// (which may then move to another mount namespace, as a thread may only with a context of its
// own).
class Closer {
 public:
  static void Close(std::vector<int> files, std::uint64_t memory) {
    // Never destroyed: a copy may be let go until the program ends.
    static Closer* const closer = new Closer();
    closer->Add(std::move(files), memory);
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
      // Without the thread, each room is closed where it is given back.
    }
  }

  void Add(std::vector<int> files, std::uint64_t memory) {
    if (running_) {
      try {
        {
          const std::lock_guard<std::mutex> lock(mutex_);
          files_.insert(files_.end(), files.begin(), files.end());
          memory_ += memory;
        }
        wake_.notify_one();
        return;
      } catch (const std::bad_alloc&) {
        // Closed here, then.
      }
    }
    CloseAll(files);
    GiveMemory(memory);
  }

  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return !files_.empty() || memory_ != 0; });
      std::vector<int> closing;
      closing.swap(files_);
      const std::uint64_t memory = std::exchange(memory_, 0);
      lock.unlock();
      CloseAll(closing);
      GiveMemory(memory);
      lock.lock();
    }
  }

  bool running_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<int> files_;
  // What the files to close take of memory's bound.
  std::uint64_t memory_ = 0;
};

// The places, in the order they are tried: the cache folder, then the temporary folder as the
// program's other temporary files find it ($TMPDIR, else /tmp), then memory.
std::vector<std::string> PlacesInOrder() {
  std::vector<std::string> places;
  if (std::string cache = JobCopyPlaces::CacheFolder(); !cache.empty()) places.push_back(std::move(cache));
  boost::system::error_code error;
  const std::string temporary = boost::filesystem::temp_directory_path(error).string();
  if (!error && !temporary.empty() && (places.empty() || places[0] != temporary)) places.push_back(temporary);
  places.emplace_back(JobCopyPlaces::kMemory);
  return places;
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

// Room in the place, or nothing with why not.
std::optional<JobCopyPlaces::Room> TakeIn(const std::string& place, std::uint64_t size,
                                          const std::vector<std::uint64_t>& partStarts, std::string& whyNot) {
  const bool inMemory = place == JobCopyPlaces::kMemory;
  JobCopyPlaces::Room room{{}, place, {}, inMemory ? size : 0};
  // So that taking a file never throws.
  room.Files.reserve(partStarts.size());
  if (inMemory && !TakeMemory(size)) {
    whyNot = "larger than the " + std::to_string(JobCopyPlaces::MemoryFree()) +
             " bytes free of the " + platform::ByteSizeText(JobCopyPlaces::kMemoryBytes) + " that copies may take there";
    return std::nullopt;
  }
  for (std::size_t k = 0; k < partStarts.size(); ++k) {
    const std::uint64_t length = (k + 1 < partStarts.size() ? partStarts[k + 1] : size) - partStarts[k];
    const int fd = inMemory ? platform::OpenUnnamedMemoryFile() : platform::OpenUnnamedFile(place);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
      room.Files.push_back(fd);
      // A file system that takes no reservation finds out at the write that has no room.
      if (length > 0 && ::fallocate(fd, 0, 0, static_cast<off_t>(length)) != 0 && errno != EOPNOTSUPP) error = errno;
    }
    if (error != 0) {
      JobCopyPlaces::GiveBack(std::move(room.Files), room.Memory);
      whyNot = WhyNot(error, size, inMemory);
      return std::nullopt;
    }
  }
  return room;
}

}  // namespace

std::string JobCopyPlaces::CacheFolder() {
  const std::string cache = platform::CacheHomeFolder();
  return cache.empty() ? std::string() : cache + "/Feedwell";
}

std::uint64_t JobCopyPlaces::MemoryFree() { return kMemoryBytes - memoryTaken.load(); }

std::optional<JobCopyPlaces::Room> JobCopyPlaces::Take(std::uint64_t size, const std::vector<std::uint64_t>& partStarts,
                                                       std::string& refusal) {
  std::string detour;
  for (const std::string& place : PlacesInOrder()) {
    std::string whyNot;
    if (std::optional<Room> room = TakeIn(place, size, partStarts, whyNot)) {
      room->Detour = std::move(detour);
      return room;
    }
    detour += (detour.empty() ? "not in " : ", not in ") + place + " (" + whyNot + ")";
  }
  refusal = "there is no room for its copy: " + detour;
  return std::nullopt;
}

void JobCopyPlaces::GiveBack(std::vector<int> files, std::uint64_t memory) { Closer::Close(std::move(files), memory); }
