#pragma once
// A print spooler that records each step of each job, can make any step fail or a write fall
// short, and can hold writes until a test lets a given job go on. Safe from any thread.

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/spooler/PrintSpooler.h"

class RecordingPrintSpooler : public platform::IPrintSpooler {
 public:
  enum class Step { Open, CreateJob, StartDocument, Write, FinishDocument, EndDocument, EndJob, Close };

  std::unique_ptr<platform::IPrintQueue> OpenQueue(const std::string& name, std::string& error) override;

  // The step fails with this reason in every later job.
  void FailAt(Step step, const std::string& reason);
  // Writes take at most this many bytes.
  void TrimWritesTo(std::size_t bytes);
  // Writes wait until Release names their job (0 for the first job opened, and so on).
  void HoldWrites();
  void Release(int job);

  // The steps of one job, as "Open DE-3", "CreateJob Feed-well", "Write 10", "Close", ...
  std::vector<std::string> Steps(int job) const;
  // The bytes of each job whose document was finished, in the order they were finished.
  std::vector<std::string> Documents() const;
  // Waits until this many writes are held, or this many jobs closed their queue; the bound is a
  // plain build's, allowed for this build (testing/Slowdown.h).
  bool WaitForHeldWrites(int count, std::chrono::seconds bound);
  bool WaitForClosed(int count, std::chrono::seconds bound);

 private:
  class Queue;
  // Records the step; false with the reason when it is set to fail.
  bool Enter(int job, Step step, const std::string& detail, std::string& reason);
  std::size_t Write(int job, const std::string& bytes);
  void Finish(const std::string& bytes);
  void NoteClosed();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<Step, std::string> failures_;
  std::size_t trimTo_ = std::string::npos;
  bool hold_ = false;
  std::set<int> released_;
  int held_ = 0;
  int closed_ = 0;
  std::vector<std::vector<std::string>> steps_;
  std::vector<std::string> documents_;
};
