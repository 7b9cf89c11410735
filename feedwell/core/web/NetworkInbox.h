#pragma once
// What the HTTP API hands the application core: the one place where the server's threads and the
// window's thread meet, under one lock.
// - Jobs, each with its copy made already (the copy whose room the upload's answer promised), which
//   the core takes at its next tick. At most kMaxJobs wait: a tick that does not come (the window's
//   thread held) cannot make them pile up.
// - Motion commands, each of which waits for the core's verdict, given at the core's next tick on
//   the machine as it is then, for a bound that its asker gives: a command that the core has not
//   taken by then is withdrawn, so nothing of it can run later. Once the core has taken a command,
//   its asker waits for the verdict, which the core gives for every command it takes.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "feedwell/controllers/JobFile.h"
#include "feedwell/core/ipc/RemoteCommand.h"

class NetworkInbox {
 public:
  static constexpr std::size_t kMaxJobs = 100;

  struct Job {
    // Fit to show.
    std::string Name;
    std::shared_ptr<const JobFile> Copy;
  };

  // What became of a command.
  struct Outcome {
    enum class Kind {
      WentOut,   // the core handed it to the machine
      Refused,   // the core judged that the machine cannot take it at once: Why says why
      NotTaken,  // the core did not take it within the bound, or the inbox was closed
    };
    Kind What = Kind::NotTaken;
    std::string Why;
  };
  // The core's verdict on a command: nothing when it went out, else why not (the predicate of a
  // sentence, as RemoteMotionRefusal words it).
  using Verdict = std::optional<std::string>;
  // json: the command's text, as it came.
  using Judge = std::function<Verdict(RemoteMotion motion, const std::string& json)>;

  // From a server's thread: false, with nothing kept, when kMaxJobs wait already or the inbox is
  // closed.
  bool PutJob(Job job);
  // From a server's thread: hands the command to the core and waits for what became of it, for
  // the bound at most unless the core has taken it by then.
  Outcome AskCore(RemoteMotion motion, std::string json, std::chrono::milliseconds bound);

  // From the core, at its tick: the jobs in the order they came.
  std::vector<Job> TakeJobs();
  // From the core, at its tick: judges the commands that wait, in the order they came, and tells
  // their askers. A judge that throws refuses the command, with its reason.
  void JudgeCommands(const Judge& judge);

  // Takes no more jobs or commands, and lets go every asker that waits for a command the core has
  // not taken.
  void Close();

 private:
  struct Command {
    RemoteMotion Motion;
    std::string Json;
    bool Taken = false;
    std::optional<Outcome> Result;
  };

  std::mutex mutex_;
  std::condition_variable decided_;
  std::deque<Job> jobs_;
  std::deque<std::shared_ptr<Command>> commands_;
  bool closed_ = false;
};
