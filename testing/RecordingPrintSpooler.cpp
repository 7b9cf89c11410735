/*
 * Imitates a print spooler and records what its clients do. OpenQueue gives each job a number and
 * a list of steps; the returned Queue reports its steps through Enter, which logs them and applies
 * the failures set by FailAt. Written bytes pass through Write, which may hold or trim them, and
 * gather in the queue until FinishDocument hands them over. One mutex guards the spooler's state
 * and one condition variable announces held writes, releases and closes. The spooler must outlive
 * its queues, which refer to it.
 */
#include "testing/RecordingPrintSpooler.h"

#include <algorithm>

#include "testing/Slowdown.h"

namespace {

const char* StepName(RecordingPrintSpooler::Step step) {
  using Step = RecordingPrintSpooler::Step;
  switch (step) {
    case Step::Open: return "Open";
    case Step::CreateJob: return "CreateJob";
    case Step::StartDocument: return "StartDocument";
    case Step::Write: return "Write";
    case Step::FinishDocument: return "FinishDocument";
    case Step::EndDocument: return "EndDocument";
    case Step::EndJob: return "EndJob";
    case Step::Close: return "Close";
  }
  return "?";
}

}  // namespace

// The queue of one job. Its document and error text are not guarded by the spooler's mutex, so
// calls on one queue must not overlap.
class RecordingPrintSpooler::Queue : public platform::IPrintQueue {
 public:
  Queue(RecordingPrintSpooler& spooler, int job) : spooler_(spooler), job_(job) {}

  bool CreateJob(const std::string& title) override { return Enter(Step::CreateJob, " " + title); }
  bool StartDocument() override { return Enter(Step::StartDocument, ""); }
  bool Write(const std::string& bytes, std::size_t& written) override {
    // Set before the step can fail, so a refused write reports 0 bytes.
    written = 0;
    if (!Enter(Step::Write, " " + std::to_string(bytes.size()))) return false;
    written = spooler_.Write(job_, bytes);
    // Keeps just what was accepted: with a trim of 3, "abcde" adds "abc" and the call still
    // succeeds, as a short write.
    document_ += bytes.substr(0, written);
    return true;
  }
  bool FinishDocument() override {
    if (!Enter(Step::FinishDocument, "")) return false;
    spooler_.Finish(document_);
    return true;
  }
  // This step returns nothing, so a failure set for it shows only in LastError.
  void EndDocument() override { Enter(Step::EndDocument, ""); }
  void EndJob() override { Enter(Step::EndJob, ""); }
  void Close() override {
    Enter(Step::Close, "");
    // Counted even when a failure is set for Close, so WaitForClosed does not miss it.
    spooler_.NoteClosed();
  }
  std::string LastError() const override { return error_; }

 private:
  bool Enter(Step step, const std::string& detail) { return spooler_.Enter(job_, step, detail, error_); }

  RecordingPrintSpooler& spooler_;
  int job_;
  std::string document_;
  std::string error_;
};

std::unique_ptr<platform::IPrintQueue> RecordingPrintSpooler::OpenQueue(const std::string& name,
                                                                       std::string& error) {
  int job = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The size before the new list is added is the job's number, from 0 up. The lock must end with
    // this block, because Enter takes the same mutex.
    job = static_cast<int>(steps_.size());
    steps_.emplace_back();
  }
  // A refused open still uses up its number and leaves its entry in Steps.
  if (!Enter(job, Step::Open, " " + name, error)) return nullptr;
  return std::make_unique<Queue>(*this, job);
}

void RecordingPrintSpooler::FailAt(Step step, const std::string& reason) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The failure applies to every job and is not used up; a later reason for the same step replaces
  // it.
  failures_[step] = reason;
}

void RecordingPrintSpooler::TrimWritesTo(std::size_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  trimTo_ = bytes;
}

void RecordingPrintSpooler::HoldWrites() {
  std::lock_guard<std::mutex> lock(mutex_);
  hold_ = true;
}

void RecordingPrintSpooler::Release(int job) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The job stays released, so a release may come before the write it is meant for, and later
  // writes of that job pass too.
  released_.insert(job);
  changed_.notify_all();
}

std::vector<std::string> RecordingPrintSpooler::Steps(int job) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // A number that no job has gives an empty list.
  return job >= 0 && static_cast<std::size_t>(job) < steps_.size() ? steps_[static_cast<std::size_t>(job)]
                                                                   : std::vector<std::string>{};
}

std::vector<std::string> RecordingPrintSpooler::Documents() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return documents_;
}

bool RecordingPrintSpooler::WaitForHeldWrites(int count, std::chrono::seconds bound) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Counts the writes held at this moment, not those held so far, since Write counts down again
  // after a release.
  return changed_.wait_for(lock, ForThisBuild(bound), [&] { return held_ >= count; });
}

bool RecordingPrintSpooler::WaitForClosed(int count, std::chrono::seconds bound) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, ForThisBuild(bound), [&] { return closed_ >= count; });
}

bool RecordingPrintSpooler::Enter(int job, Step step, const std::string& detail, std::string& reason) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Logged before the failure is looked up, so refused steps appear too; a write of 5 bytes reads
  // "Write 5".
  steps_[static_cast<std::size_t>(job)].push_back(StepName(step) + detail);
  const auto failure = failures_.find(step);
  if (failure == failures_.end()) return true;
  reason = failure->second;
  return false;
}

std::size_t RecordingPrintSpooler::Write(int job, const std::string& bytes) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (hold_) {
    ++held_;
    changed_.notify_all();
    // Waiting gives up the mutex, so Release and the other queues can go on. There is no time
    // limit: the test has to release each held job.
    changed_.wait(lock, [&] { return released_.count(job) != 0; });
    --held_;
  }
  // Read after the hold, so a limit set while the write was held applies to it.
  return std::min(bytes.size(), trimTo_);
}

void RecordingPrintSpooler::Finish(const std::string& bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  documents_.push_back(bytes);
}

void RecordingPrintSpooler::NoteClosed() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++closed_;
  changed_.notify_all();
}
