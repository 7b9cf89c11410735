#pragma once
// A private CUPS scheduler for one test: Debian's cupsd on its own configuration, state and
// socket in a temporary folder, with one raw queue whose socket backend delivers each job to a
// port that this fixture listens on (chosen by the system). The system's scheduler is not touched.
// Point libcups at it with CUPS_SERVER=Socket(). Its bounds are a plain build's, allowed for this
// build (testing/Slowdown.h).

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include <sys/types.h>

#include "testing/TemporaryFolder.h"

class CupsServer {
 public:
  explicit CupsServer(const std::string& queueName);
  ~CupsServer();

  CupsServer(const CupsServer&) = delete;
  CupsServer& operator=(const CupsServer&) = delete;

  // Whether the scheduler came up and answers on its socket; Log() tells why not.
  bool Running() const { return running_; }
  std::string Socket() const;
  std::string Log() const;

  // Takes the bytes of the next job that the queue's device received, waiting up to bound.
  bool WaitForJob(std::string& bytes, std::chrono::seconds bound);

 private:
  void Receive();
  bool WaitUntilAnswering(std::chrono::seconds bound);
  void StopScheduler();

  TemporaryFolder folder_;
  int listener_ = -1;
  int stopPipe_[2] = {-1, -1};
  std::thread receiver_;
  pid_t scheduler_ = -1;
  bool running_ = false;

  std::mutex mutex_;
  std::condition_variable received_;
  std::deque<std::string> jobs_;
};
