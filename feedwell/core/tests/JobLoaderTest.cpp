// Job files loaded off the window's thread: into a copy of their own that nothing done to the file
// afterwards changes, refused when they change while they are read or when the copy finds no room
// on the disk; taken in the order they came, with the texts given meanwhile.
#include "feedwell/core/JobLoader.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "feedwell/core/tests/CoreTestSupport.h"
#include "testing/JobFileText.h"
#include "testing/LogCapture.h"
#include "testing/OtherUser.h"
#include "testing/PrivateTmpfs.h"
#include "testing/Slowdown.h"

namespace {

using namespace std::chrono_literals;

std::string Lines(const std::string& line, std::size_t bytes) {
  std::string text;
  while (text.size() + line.size() <= bytes) text += line;
  return text;
}

// Takes the load's result, waiting for it (20 s at most in a plain build).
std::optional<JobLoader::Result> Await(JobLoader& loader) {
  const auto deadline = std::chrono::steady_clock::now() + ForThisBuild(20s);
  for (;;) {
    if (auto result = loader.Take()) return result;
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(1ms);
  }
}

class JobLoaderTest : public CoreTest {};

// Writes the bytes over the file's own at offset (a program writing the file anew in place), or cuts
// the file short there.
void Overwrite(const std::string& path, std::uint64_t offset, const std::string& bytes) {
  const int file = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(file, 0);
  if (bytes.empty()) {
    EXPECT_EQ(::ftruncate(file, static_cast<off_t>(offset)), 0);
  } else {
    EXPECT_EQ(::pwrite(file, bytes.data(), bytes.size(), static_cast<off_t>(offset)), static_cast<ssize_t>(bytes.size()));
  }
  ::close(file);
}

// A file written anew, or cut short, while it is read is refused; one written anew once its job
// was handed over, while its copy is written, fails the copy. Never does a job hold a mix of two
// versions of its file.
TEST_F(JobLoaderTest, AFileThatChangesWhileItLoadsIsRefusedOrItsCopyFails) {
  const std::size_t kBytes = 48 << 20;
  const std::string original = Lines("G0 X1\n", kBytes);
  const std::string changed = Lines("G0 X2\n", 1 << 20);
  const std::string path = home_.WriteFile("jobs/changing.nc", original).string();
  JobLoader loader;
  // While it is read: the change comes once the reading is under way and before its end.
  int seen = 0;
  for (int round = 0; round < 10 && seen < 3; ++round) {
    home_.WriteFile("jobs/changing.nc", original);
    loader.Load("changing", path);
    bool changedMeanwhile = false;
    std::optional<JobLoader::Result> result;
    const auto deadline = std::chrono::steady_clock::now() + ForThisBuild(20s);
    while (!(result = loader.Take()) && std::chrono::steady_clock::now() < deadline) {
      const auto load = loader.UnderWay();
      if (!changedMeanwhile && load && load->Percent >= 1 && load->Percent <= 60) {
        Overwrite(path, round % 2 == 0 ? kBytes - changed.size() : kBytes / 2, round % 2 == 0 ? changed : "");
        changedMeanwhile = true;
      }
    }
    ASSERT_TRUE(result);
    if (!changedMeanwhile) continue;
    ++seen;
    EXPECT_FALSE(result->Job) << "round " << round;
    EXPECT_EQ(result->Reason.rfind("it changed while it was read", 0), 0u) << result->Reason;
    EXPECT_TRUE(result->Tell);
    // A copy that was not written is no job.
    if (result->Job) TextOf(*result->Job);
  }
  EXPECT_GT(seen, 0) << "no load lasted long enough to change the file while it was read";

  // Once its job is handed over: the copy is the original whole, or fails with the reason.
  for (int round = 0; round < 3; ++round) {
    home_.WriteFile("jobs/changing.nc", original);
    loader.Load("changing", path);
    const auto result = Await(loader);
    ASSERT_TRUE(result && result->Job);
    Overwrite(path, kBytes - changed.size(), changed);
    try {
      EXPECT_TRUE(TextOf(*result->Job) == original) << "a mix of two versions of the file was copied";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()).rfind("it changed while it was read", 0), 0u) << error.what();
    }
  }
}

// Once loaded, the job is its copy: the file written anew, cut short or removed changes nothing
// of it, also while it runs.
TEST_F(JobLoaderTest, TheJobIsWhatTheFileHeldWhenItWasLoaded) {
  MakeAppWithController();
  const std::string original = Lines("G0 X1\n", 1 << 20);
  const std::string path = home_.WriteFile("jobs/part.nc", original).string();
  ASSERT_TRUE(LoadAndWait("part", path));
  const auto job = app_->GetQueue().GetCurrent();
  ASSERT_TRUE(job);
  home_.WriteFile("jobs/part.nc", "G0 X9\n");
  EXPECT_EQ(TextOf(job->GetText()), original);
  ASSERT_EQ(::truncate(path.c_str(), 0), 0);
  EXPECT_EQ(TextOf(job->GetText()), original);
  std::filesystem::remove(path);
  EXPECT_EQ(TextOf(job->GetText()), original);
  ASSERT_TRUE(app_->RunCurrentToolpath());
  EXPECT_EQ(fake_->CallsOf("RunToolpath"), std::vector<std::string>{"RunToolpath " + original});
}

// A large file is read in parts on several threads: what it holds is surveyed as the whole text
// is, to its last line.
TEST_F(JobLoaderTest, TheSurveyOfAFileReadInPartsIsThatOfTheWholeText) {
  std::string text;
  for (int line = 0; text.size() < (40 << 20); ++line) {
    text += line % 1000 == 0 ? "(pass " + std::to_string(line) + ")\r\n" : "G1 X" + std::to_string(line % 97) + " Y2\n";
    if (line == 2000000) text += "G1 X" + std::string(90, '1') + "\r";
  }
  text += "\nM5 ; the end\n(done)\n";
  const std::string path = home_.WriteFile("jobs/parts.nc", text).string();
  JobLoader loader;
  loader.Load("parts", path);
  const auto result = Await(loader);
  ASSERT_TRUE(result && result->Job) << (result ? result->Reason : "");
  const JobSurvey& parts = result->Job->Survey();
  const JobSurvey whole = JobScanner::Survey(text);
  EXPECT_EQ(parts.Bytes, whole.Bytes);
  EXPECT_EQ(parts.Lines, whole.Lines);
  EXPECT_EQ(parts.CountedLines, whole.CountedLines);
  EXPECT_EQ(parts.SentLines, whole.SentLines);
  EXPECT_EQ(parts.LastSentLine, whole.LastSentLine);
  ASSERT_EQ(parts.Longest.size(), whole.Longest.size());
  EXPECT_EQ(parts.Longest.back().Line, whole.Longest.back().Line);
  for (const unsigned char byte : {'G', 'X', '1', 'M', ';'}) {
    EXPECT_EQ(parts.First[byte].Line, whole.First[byte].Line) << byte;
    EXPECT_EQ(parts.First[byte].Offset, whole.First[byte].Offset) << byte;
  }
  EXPECT_EQ(TextOf(*result->Job), text);
}

// Texts given while files load become current after them, in the order they all came.
TEST_F(JobLoaderTest, JobsBecomeCurrentInTheOrderTheyCame) {
  MakeAppWithController();
  std::vector<std::string> added;
  app_->ToolpathAdded.connect([&] { added.push_back(app_->GetQueue().GetCurrent()->GetName()); });
  const std::string big = home_.WriteFile("jobs/big.nc", Lines("G0 X1\n", 32 << 20)).string();
  const std::string small = home_.WriteFile("jobs/small.nc", "G0 X2\n").string();
  app_->LoadToolpathFile("big", big);
  app_->AddToolpath("text", "G0 X3\n");
  app_->LoadToolpathFile("small", small);
  const auto deadline = std::chrono::steady_clock::now() + ForThisBuild(20s);
  while (added.size() < 3 && std::chrono::steady_clock::now() < deadline) {
    app_->Poll();
    std::this_thread::sleep_for(2ms);
  }
  EXPECT_EQ(added, (std::vector<std::string>{"big", "text", "small"}));
}

// A job whose copy the cache cannot hold (a read-only one here) goes into the temporary folder,
// and one that neither disk can hold into memory, within what copies may take there; the log says
// where each is, and why. Only a job that no place can hold is refused, with a box that says where
// it could not go and why, and Feedwell goes on: the next job that fits loads.
TEST_F(JobLoaderTest, AJobGoesWhereThereIsRoomForItsCopyAndIsRefusedOnlyWhenNowhereIs) {
  if (!CanStartAsOtherUsers()) GTEST_SKIP() << "needs root to mount file systems of its own";
  // Its folder below the temporary folder as it was.
  LogCapture log;
  const std::string cache = home_.Native() + "/.cache";
  const std::string temporary = home_.Native() + "/tmp";
  std::filesystem::create_directories(cache);
  std::filesystem::create_directories(temporary);
  environment_.Set("TMPDIR", temporary);
  const std::string small = home_.WriteFile("jobs/small.nc", "G0 X2\n").string();
  const std::string big = home_.WriteFile("jobs/big.nc", Lines("G0 X1\n", 4 << 20)).string();
  const std::string huge = home_.WriteFile("jobs/huge.nc", Lines("G0 X1\n", JobFile::kMemoryBytes + 1)).string();
  {
    // The core and its loader's thread live in the namespaces, and end before them.
    PrivateTmpfs cacheDisk(cache, "size=1m,mode=700");
    cacheDisk.MakeReadOnly();
    PrivateTmpfs temporaryDisk(temporary, "size=1m,mode=700");
    MakeAppWithController();
    std::vector<std::wstring> errors;
    app_->ErrorMessage.connect([&](const std::wstring& text) { errors.push_back(text); });
    const auto current = [&] { return app_->GetQueue().GetCurrent(); };

    ASSERT_TRUE(LoadAndWait("small", small));
    ASSERT_TRUE(current());
    EXPECT_EQ(current()->GetText()->Place(), temporary);
    const std::string noCache = "not in " + cache + "/Feedwell (Read-only file system)";
    EXPECT_EQ(log.Count("[warning] Toolpath small is kept in " + temporary + ", " + noCache), 1);

    app_->AddToolpath("text", Lines("G0 X3\n", 2 << 20));
    ASSERT_EQ(current()->GetName(), "text");
    EXPECT_EQ(current()->GetText()->Place(), "memory");
    const std::string noDisk = noCache + ", not in " + temporary + " (not enough room on its disk)";
    EXPECT_EQ(log.Count("[warning] Toolpath text is kept in memory, " + noDisk), 1);
    ASSERT_TRUE(LoadAndWait("big", big));
    ASSERT_EQ(current()->GetName(), "big");
    EXPECT_EQ(current()->GetText()->Place(), "memory");
    EXPECT_EQ(TextOf(current()->GetText()), Lines("G0 X1\n", 4 << 20));
    EXPECT_EQ(errors.size(), 0u);

    // The big job holds its room in memory.
    ASSERT_TRUE(LoadAndWait("huge", huge));
    ASSERT_EQ(errors.size(), 1u);
    const std::string refusal = "The toolpath " + huge + " was not loaded: there is no room for its copy: " + noDisk +
                                ", not in memory (larger than the " +
                                std::to_string(JobFile::kMemoryBytes - current()->GetText()->Size()) +
                                " bytes free of the 60 MiB that copies may take there).";
    EXPECT_EQ(errors[0], std::wstring(refusal.begin(), refusal.end()));
    EXPECT_EQ(current()->GetName(), "big");
    ASSERT_TRUE(LoadAndWait("small", small));
    EXPECT_EQ(current()->GetName(), "small");
    EXPECT_EQ(errors.size(), 1u);
    app_.reset();
  }
}

}  // namespace
