/*
 * Carries jobs and commands from the server's threads to the core, and each command's outcome
 * back. One mutex guards both queues and the closed flag, and answers run only after it is
 * released, so a slow one does not block the inbox. A command leaves the queue by one route,
 * withdrawal, judging or closing, and whoever removed it sees to its answer.
 */
#include "feedwell/core/web/NetworkInbox.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <utility>

#include "feedwell/core/logging/Logging.h"

void NetworkInbox::TellAsker(Command& command, const Outcome& outcome) {
  // The exchange lets one caller through even when two threads tell at once. The flag is set
  // before the call, so an answer that throws is not tried again.
  if (command.Told.exchange(true)) return;
  try {
    command.Asker(outcome);
  } catch (const std::exception& error) {
    // Its asker is then answered when the answer's time is up.
    if (auto log = GetLogger("WebServer").lock()) log->error("A command's answer could not be handed on: {}", error.what());
  }
}

bool NetworkInbox::PutJob(Job job) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (closed_ || jobs_.size() >= kMaxJobs) return false;
  jobs_.push_back(std::move(job));
  return true;
}

NetworkInbox::Ticket NetworkInbox::Ask(RemoteMotion motion, std::string json, Answer answer) {
  auto command = std::make_shared<Command>();
  command->Motion = motion;
  command->Json = std::move(json);
  command->Asked = std::chrono::steady_clock::now();
  command->Asker = std::move(answer);
  Outcome refusal;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!closed_ && commands_.size() < kMaxCommands) {
      commands_.push_back(command);
      return command;
    }
    if (!closed_) refusal = Outcome{Outcome::Kind::TooMany, {}};
  }
  // The answer runs before the caller has the ticket; withdrawing that ticket later finds nothing.
  TellAsker(*command, refusal);
  return command;
}

void NetworkInbox::Withdraw(const Ticket& ticket) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto waiting = std::find(commands_.begin(), commands_.end(), ticket);
    // Taken by the core, told already, or never kept.
    if (waiting == commands_.end()) return;
    commands_.erase(waiting);
  }
  TellAsker(*ticket, Outcome{});
}

std::vector<NetworkInbox::Job> NetworkInbox::TakeJobs() {
  const std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Job> jobs(std::make_move_iterator(jobs_.begin()), std::make_move_iterator(jobs_.end()));
  jobs_.clear();
  return jobs;
}

void NetworkInbox::JudgeCommands(const Judge& judge) {
  std::deque<Ticket> taken;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Swapping the queue out frees its places at once and lets the judge run unlocked; commands
    // arriving meanwhile wait for the next call.
    taken.swap(commands_);
  }
  for (const Ticket& command : taken) {
    // Its asker is told a verdict whatever happens.
    Asker asker(command);
    try {
      judge(command->Motion, command->Json, asker);
    } catch (const std::exception& error) {
      TellAsker(*command, {Outcome::Kind::Refused, std::string("it could not be carried out (") + error.what() + ")"});
    } catch (...) {
      TellAsker(*command, {Outcome::Kind::Refused, "it could not be carried out"});
    }
  }
}

void NetworkInbox::Close() {
  std::deque<Ticket> waiting;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock that PutJob and Ask check it under, so nothing is queued after the sweep.
    closed_ = true;
    jobs_.clear();
    waiting.swap(commands_);
  }
  for (const Ticket& command : waiting) TellAsker(*command, Outcome{});
}

NetworkInbox::Asker::Asker(std::shared_ptr<Command> command)
    : command_(std::move(command)), asked_(command_->Asked) {}

// Emptying the source keeps its destructor from refusing a command that has moved on.
NetworkInbox::Asker::Asker(Asker&& other) noexcept
    : command_(std::exchange(other.command_, nullptr)), asked_(other.asked_) {}

NetworkInbox::Asker& NetworkInbox::Asker::operator=(Asker&& other) noexcept {
  if (this != &other) {
    if (command_) Tell(std::string("it could not be carried out"));
    command_ = std::exchange(other.command_, nullptr);
    asked_ = other.asked_;
  }
  return *this;
}

NetworkInbox::Asker::~Asker() {
  if (command_) Tell(std::string("it could not be carried out"));
}

std::chrono::steady_clock::time_point NetworkInbox::Asker::Asked() const { return asked_; }

void NetworkInbox::Asker::Tell(Verdict verdict) {
  if (!command_) return;
  // Giving up the command first makes a second Tell, or the destructor, do nothing. Even an empty
  // string is a refusal; only a verdict without a value means WentOut.
  const std::shared_ptr<Command> command = std::exchange(command_, nullptr);
  TellAsker(*command, verdict ? Outcome{Outcome::Kind::Refused, std::move(*verdict)} : Outcome{Outcome::Kind::WentOut, {}});
}
