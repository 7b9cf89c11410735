#pragma once
// Feedwell's HTTP API as the benchmarks run it: on 127.0.0.1, on a port the system picks, beside a
// message queue and a shared machine state of names of their own, with an empty web folder.

#include <vector>

#include "feedwell/core/web/WebInterface.h"
#include "testing/InterprocessIsolation.h"
#include "testing/TemporaryFolder.h"

class LoopbackApi {
 public:
  LoopbackApi();

  // False when the queue or the state could not be made.
  bool Ready() const { return ready_; }
  unsigned short Port() const { return api_.Port(); }
  // The jobs uploaded since the last call, as the core's tick takes them; from any thread.
  std::vector<NetworkInbox::Job> TakeJobs() { return api_.TakeJobs(); }
  // Judges the commands that wait, as the core's tick does; from one thread at a time.
  void JudgeCommands(const NetworkInbox::Judge& judge) { api_.JudgeCommands(judge); }

 private:
  InterprocessIsolation isolation_;
  TemporaryFolder web_;
  const bool ready_;
  WebInterface api_;
};
