#pragma once
// What the HTTP API hands the application core: the one place where the server's threads and the
// window's thread meet, under one lock.
// - Jobs, each with its copy made already (the copy whose room the upload's answer promised), which
//   the core takes at its next tick. At most kMaxJobs wait: a tick that does not come (the window's
//   thread held) cannot make them pile up.
// - Motion commands, each of which waits for the core's verdict, judged at the core's next tick on
//   the machine as it is then, for a bound that its asker gives: a command that the core has not
//   taken by then is withdrawn, so nothing of it can run later. Once the core has taken a command,
//   its asker waits for the verdict, which the core gives for every command it takes, at that tick
//   or at a later one (Asker), within a bound of its own.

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
  struct Command;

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
  // The core's end of a command it has taken, on the core's thread: the command's asker waits until
  // it is told (Tell), once. One dropped untold refuses the command: "it could not be carried out".
  // It must not outlive its inbox.
  class Asker {
   public:
    Asker(Asker&& other) noexcept;
    Asker& operator=(Asker&& other) noexcept;
    Asker(const Asker&) = delete;
    Asker& operator=(const Asker&) = delete;
    ~Asker();

    // When the asker handed the command on: its bound counts from then.
    std::chrono::steady_clock::time_point Asked() const;
    void Tell(Verdict verdict);

   private:
    friend class NetworkInbox;
    Asker(NetworkInbox& inbox, std::shared_ptr<Command> command);

    NetworkInbox* inbox_;
    std::shared_ptr<Command> command_;
    std::chrono::steady_clock::time_point asked_;
  };
  // json: the command's text, as it came. The judge tells the asker at once, or keeps it (moves it
  // away) to tell it later.
  using Judge = std::function<void(RemoteMotion motion, const std::string& json, Asker& asker)>;

  // From a server's thread: false, with nothing kept, when kMaxJobs wait already or the inbox is
  // closed.
  bool PutJob(Job job);
  // From a server's thread: hands the command to the core and waits for what became of it, for
  // the bound at most unless the core has taken it by then.
  Outcome AskCore(RemoteMotion motion, std::string json, std::chrono::milliseconds bound);

  // From the core, at its tick: the jobs in the order they came.
  std::vector<Job> TakeJobs();
  // From the core, at its tick: judges the commands that wait, in the order they came. A judge that
  // throws refuses the command, with its reason, unless it told its asker before.
  void JudgeCommands(const Judge& judge);

  // Takes no more jobs or commands, and lets go every asker that waits for a command the core has
  // not taken.
  void Close();

 private:
  struct Command {
    RemoteMotion Motion;
    std::string Json;
    std::chrono::steady_clock::time_point Asked;
    bool Taken = false;
    std::optional<Outcome> Result;
  };
  // The first verdict on the command reaches its asker; any later one is ignored.
  void Decide(Command& command, Outcome outcome);

  std::mutex mutex_;
  std::condition_variable decided_;
  std::deque<Job> jobs_;
  std::deque<std::shared_ptr<Command>> commands_;
  bool closed_ = false;
};
