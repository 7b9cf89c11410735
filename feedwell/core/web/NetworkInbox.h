#pragma once
// What the HTTP API hands the application core: the one place where the server's threads and the
// window's thread meet, under one lock.
// - Jobs, each with its copy made already (the copy whose room the upload's answer promised), which
//   the core takes at its next tick. At most kMaxJobs wait: a tick that does not come (the window's
//   thread held) cannot make them pile up.
// - Motion commands, each of which the core judges at its next tick, on the machine as it is then.
//   Nobody waits for that: each command comes with what its asker is to be told (Answer), and is
//   told so once, from the thread that decides it: the core's, with its verdict, at that tick or
//   at a later one (Asker), within a bound of its own; the asker's own, when it withdraws the
//   command before the core has taken it (at its bound: nothing of it can run later) or when the
//   inbox is closed; at once, beyond kMaxCommands waiting. Once the core has taken a command, it
//   gives a verdict on it.

#include <atomic>
#include <chrono>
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
  // Commands that wait for the core's next tick: at a hundred a second, two ticks' worth and more.
  static constexpr std::size_t kMaxCommands = 16;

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
      NotTaken,  // withdrawn before the core took it, or the inbox was closed
      TooMany,   // kMaxCommands waited already: never handed to the core
    };
    Kind What = Kind::NotTaken;
    std::string Why;
  };
  // What the asker of a command is told of it, once, from the thread that decided it; it must not
  // call back into the inbox.
  using Answer = std::function<void(const Outcome&)>;
  // The core's verdict on a command: nothing when it went out, else why not (the predicate of a
  // sentence, as RemoteMotionRefusal words it).
  using Verdict = std::optional<std::string>;
  // The core's end of a command it has taken, on the core's thread: the command's asker is told
  // when it is told (Tell), once. One dropped untold refuses the command: "it could not be carried
  // out". It must not outlive its inbox.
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
    explicit Asker(std::shared_ptr<Command> command);

    std::shared_ptr<Command> command_;
    std::chrono::steady_clock::time_point asked_;
  };
  // json: the command's text, as it came. The judge tells the asker at once, or keeps it (moves it
  // away) to tell it later.
  using Judge = std::function<void(RemoteMotion motion, const std::string& json, Asker& asker)>;

  // Names a command for its asker's withdrawal.
  using Ticket = std::shared_ptr<Command>;

  // From a server's thread: false, with nothing kept, when kMaxJobs wait already or the inbox is
  // closed.
  bool PutJob(Job job);
  // From a server's thread: hands the command to the core, which tells answer its verdict.
  Ticket Ask(RemoteMotion motion, std::string json, Answer answer);
  // From a server's thread: a command that the core has not taken yet is withdrawn (its answer is
  // told NotTaken, here and now); one it has taken has its verdict coming.
  void Withdraw(const Ticket& ticket);

  // From the core, at its tick: the jobs in the order they came.
  std::vector<Job> TakeJobs();
  // From the core, at its tick: judges the commands that wait, in the order they came. A judge that
  // throws refuses the command, with its reason, unless it told its asker before.
  void JudgeCommands(const Judge& judge);

  // Takes no more jobs or commands, and tells every command that the core has not taken NotTaken.
  // From the core's thread, which judges no command meanwhile.
  void Close();

 private:
  struct Command {
    RemoteMotion Motion;
    std::string Json;
    std::chrono::steady_clock::time_point Asked;
    Answer Asker;
    // The first outcome told reaches the asker; any later one is ignored.
    std::atomic<bool> Told{false};
  };
  // Outside the lock, once a command; a failure to hand the outcome on is logged.
  static void TellAsker(Command& command, const Outcome& outcome);

  std::mutex mutex_;
  std::deque<Job> jobs_;
  // The commands that wait for the core, in the order they came.
  std::deque<Ticket> commands_;
  bool closed_ = false;
};
