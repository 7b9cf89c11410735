// Where a job's copy goes: the cache folder, else the temporary folder, else memory for a job that
// fits in what copies may take there; refused, with where and why, only when no place can hold it.
// Each folder is a tmpfs of the test's own of 1 MiB, with room, full or read-only. A copy's room in
// memory comes back only once its file is closed.
#include "feedwell/controllers/JobFile.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "testing/JobFileText.h"
#include "testing/OtherUser.h"
#include "testing/PrivateTmpfs.h"
#include "testing/ScopedEnvironment.h"
#include "testing/Slowdown.h"
#include "testing/TemporaryFolder.h"

namespace {

namespace fs = boost::filesystem;

enum class Disk { Room, Full, ReadOnly };

const std::string& Made(const std::string& folder) {
  fs::create_directories(folder);
  return folder;
}

// A tmpfs of 1 MiB and 64 names at the folder, made for it, in the state given.
class Place {
 public:
  Place(const std::string& folder, Disk disk) : tmpfs_(Made(folder), "size=1m,nr_inodes=64,mode=700") {
    if (disk == Disk::Full) tmpfs_.Fill();
    if (disk == Disk::ReadOnly) tmpfs_.MakeReadOnly();
  }

 private:
  PrivateTmpfs tmpfs_;
};

// The names in the folder and below it, but the fillers of a full disk.
std::vector<std::string> NamesBelow(const std::string& folder) {
  std::vector<std::string> names;
  for (fs::recursive_directory_iterator entry(folder), end; entry != end; ++entry) {
    const std::string name = entry->path().filename().string();
    if (name.rfind("filler-", 0) != 0) names.push_back(entry->path().string());
  }
  return names;
}

std::string Lines(std::size_t bytes) {
  std::string text;
  while (text.size() + 6 <= bytes) text += "G0 X1\n";
  return text;
}

// The cache folder and the temporary folder, each on its tmpfs, with what a case needs.
class JobFilePlacesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!CanStartAsOtherUsers()) GTEST_SKIP() << "needs root to mount file systems of its own";
    // The copies of the tests before have given back their room in memory.
    ASSERT_TRUE(AwaitMemoryRoom(JobFile::kMemoryBytes, std::chrono::seconds(10)));
    environment_.Set("XDG_CACHE_HOME", cache_);
    environment_.Set("TMPDIR", temporary_);
  }
  void Make(Disk cache, Disk temporary) {
    cachePlace_.emplace(cache_, cache);
    temporaryPlace_.emplace(temporary_, temporary);
  }
  void TearDown() override {
    temporaryPlace_.reset();
    cachePlace_.reset();
  }

  TemporaryFolder root_;
  const std::string cache_ = root_.Native() + "/cache";
  const std::string temporary_ = root_.Native() + "/tmp";
  ScopedEnvironment environment_;
  std::optional<Place> cachePlace_;
  std::optional<Place> temporaryPlace_;
};

struct PlaceCase {
  const char* name;
  Disk cache;
  Disk temporary;
  std::size_t bytes;
  // "cache", "temporary" or "memory".
  std::string place;
  // Why it is not in the places before, in order.
  std::vector<std::string> detour;
};

class JobFilePlaces : public JobFilePlacesTest, public ::testing::WithParamInterface<PlaceCase> {};

// A copy goes into the first place that can hold it, says where it is not and why, holds the job's
// bytes, and leaves no name in any folder.
TEST_P(JobFilePlaces, ACopyGoesIntoTheFirstPlaceThatCanHoldIt) {
  const PlaceCase& test = GetParam();
  Make(test.cache, test.temporary);
  const std::string text = Lines(test.bytes);
  const std::shared_ptr<const JobFile> job = MakeJobFile(text);
  const std::string place = test.place == "cache" ? cache_ + "/Feedwell" : test.place == "temporary" ? temporary_ : "memory";
  EXPECT_EQ(job->Place(), place);
  std::string detour;
  for (const std::string& why : test.detour) {
    detour += (detour.empty() ? "not in " : ", not in ") +
              (detour.empty() ? cache_ + "/Feedwell" : temporary_) + " (" + why + ")";
  }
  EXPECT_EQ(job->Detour(), detour);
  EXPECT_EQ(TextOf(job), text);
  EXPECT_EQ(NamesBelow(temporary_), std::vector<std::string>{});
  const std::vector<std::string> inCache = NamesBelow(cache_);
  EXPECT_TRUE(inCache.empty() || inCache == std::vector<std::string>{cache_ + "/Feedwell"}) << inCache.size();
}

INSTANTIATE_TEST_SUITE_P(
    Disks, JobFilePlaces,
    ::testing::Values(
        PlaceCase{"CacheWithRoom", Disk::Room, Disk::Room, 12, "cache", {}},
        PlaceCase{"FullCache", Disk::Full, Disk::Room, 12, "temporary", {"not enough room on its disk"}},
        PlaceCase{"ReadOnlyCache", Disk::ReadOnly, Disk::Room, 12, "temporary", {"Read-only file system"}},
        PlaceCase{"LargerThanBothDisks", Disk::Room, Disk::Room, 2 << 20, "memory",
                  {"not enough room on its disk", "not enough room on its disk"}},
        PlaceCase{"FullCacheAndReadOnlyTemporaryFolder", Disk::Full, Disk::ReadOnly, 12, "memory",
                  {"not enough room on its disk", "Read-only file system"}}),
    [](const ::testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

// With no room on either disk, memory holds copies up to what they may take there together: a
// copy that would go beyond it is refused, with where it could not go and why, and takes none;
// room that a copy gives back is taken again.
TEST_F(JobFilePlacesTest, MemoryHoldsCopiesUpToTheirBoundAndNoPlaceIsRefusedWithWhereAndWhy) {
  Make(Disk::ReadOnly, Disk::Full);
  const std::string nowhere = "there is no room for its copy: not in " + cache_ + "/Feedwell (Read-only file system), not in " +
                              temporary_ + " (not enough room on its disk), not in memory (larger than the ";
  const auto refusal = [](std::uint64_t size) {
    try {
      JobFile::Writer writer(size);
      return std::string();
    } catch (const JobFile::CopyFailure& failure) {
      return std::string(failure.what());
    }
  };
  EXPECT_EQ(refusal(JobFile::kMemoryBytes + 1),
            nowhere + std::to_string(JobFile::kMemoryBytes) + " bytes free of the 60 MiB that copies may take there)");

  auto held = std::make_unique<JobFile::Writer>(JobFile::kMemoryBytes - (1 << 20));
  const std::string twoMebibytes = Lines(2 << 20);
  const std::string whyNot = nowhere + std::to_string(1 << 20) + " bytes free of the 60 MiB that copies may take there)";
  EXPECT_EQ(refusal(twoMebibytes.size()), whyNot);
  EXPECT_EQ(refusal(twoMebibytes.size()), whyNot) << "the refused copy took room";
  {
    JobFile::Writer last(1 << 20);
    EXPECT_EQ(last.Publish({})->Place(), "memory");
    EXPECT_EQ(refusal(1), nowhere + "0 bytes free of the 60 MiB that copies may take there)");
  }
  held.reset();
  ASSERT_TRUE(AwaitMemoryRoom(twoMebibytes.size(), std::chrono::seconds(10)));
  const std::shared_ptr<const JobFile> job = MakeJobFile(twoMebibytes);
  EXPECT_EQ(job->Place(), "memory");
  EXPECT_EQ(TextOf(job), twoMebibytes);
}

// What stands in the cache folder's place that is no folder (a FIFO, a link to a device) is never
// opened as a file: the copy goes on to the temporary folder at once, and says why.
TEST(JobFileCacheFolder, ThatIsNoFolderIsPassedOverAtOnce) {
  TemporaryFolder root;
  ScopedEnvironment environment;
  environment.Set("XDG_CACHE_HOME", root.Native() + "/cache");
  environment.Set("TMPDIR", Made(root.Native() + "/tmp"));
  fs::create_directories(root.Path() / "cache");
  const std::string cache = root.Native() + "/cache/Feedwell";
  const struct {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(cache.c_str(), 0600), 0); }},
      {"a link to a device", [&] { fs::create_symlink("/dev/full", cache); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(cache);
    c.make();
    const auto start = std::chrono::steady_clock::now();
    const std::shared_ptr<const JobFile> job = MakeJobFile("G0 X1\n");
    EXPECT_LT(std::chrono::steady_clock::now() - start, ForThisBuild(std::chrono::seconds(5)));
    EXPECT_EQ(job->Place(), root.Native() + "/tmp");
    EXPECT_EQ(job->Detour(), "not in " + cache + " (Not a directory)");
    EXPECT_EQ(TextOf(job), "G0 X1\n");
  }
}

// The memory files of copies that this process has open.
int MemoryFilesOpen() {
  int open = 0;
  for (fs::directory_iterator entry("/proc/self/fd"), end; entry != end; ++entry) {
    boost::system::error_code error;
    if (fs::read_symlink(entry->path(), error).string().rfind("/memfd:job copy", 0) == 0) ++open;
  }
  return open;
}

// A folder of its own on /dev/shm, a tmpfs, where closing a large copy takes a while: its pages
// are freed then.
class SharedMemoryFolder {
 public:
  SharedMemoryFolder() {
    char name[] = "/dev/shm/feedwell-test-XXXXXX";
    EXPECT_NE(::mkdtemp(name), nullptr);
    path_ = name;
  }
  ~SharedMemoryFolder() { fs::remove_all(path_); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// A copy held in memory keeps its room there until its memory file is closed, also while the
// copies let go before it keep the thread that closes them busy: the memory that copies hold
// never goes beyond their bound, not even for a moment.
TEST(JobFileMemory, ARoomComesBackOnlyOnceItsFileIsClosed) {
  ASSERT_TRUE(AwaitMemoryRoom(JobFile::kMemoryBytes, std::chrono::seconds(10)));
  SharedMemoryFolder busy;
  ScopedEnvironment environment;
  environment.Set("XDG_CACHE_HOME", busy.Path());
  // No temporary folder: what the cache cannot hold goes into memory.
  environment.Set("TMPDIR", "/dev/null/none");
  auto large = std::make_unique<JobFile::Writer>(std::uint64_t{512} << 20);
  ASSERT_EQ(large->Publish({})->Place(), busy.Path() + "/Feedwell");
  environment.Set("XDG_CACHE_HOME", "/dev/null/none");
  auto whole = std::make_unique<JobFile::Writer>(JobFile::kMemoryBytes);
  ASSERT_EQ(whole->Publish({})->Place(), "memory");
  ASSERT_EQ(MemoryFilesOpen(), 1);

  large.reset();
  whole.reset();
  const auto deadline = std::chrono::steady_clock::now() + ForThisBuild(std::chrono::seconds(10));
  for (;;) {
    try {
      const JobFile::Writer next(JobFile::kMemoryBytes);
      EXPECT_EQ(MemoryFilesOpen(), 1) << "the room of a copy in memory came back before its file was closed";
      return;
    } catch (const JobFile::CopyFailure& failure) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the room never came back: " << failure.what();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

}  // namespace
