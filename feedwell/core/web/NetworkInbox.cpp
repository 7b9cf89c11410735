#include "feedwell/core/web/NetworkInbox.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <utility>

bool NetworkInbox::PutJob(Job job) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (closed_ || jobs_.size() >= kMaxJobs) return false;
  jobs_.push_back(std::move(job));
  return true;
}

NetworkInbox::Outcome NetworkInbox::AskCore(RemoteMotion motion, std::string json, std::chrono::milliseconds bound) {
  const auto command =
      std::make_shared<Command>(Command{motion, std::move(json), std::chrono::steady_clock::now(), false, std::nullopt});
  std::unique_lock<std::mutex> lock(mutex_);
  if (closed_) return {};
  commands_.push_back(command);
  const auto deadline = std::chrono::steady_clock::now() + bound;
  decided_.wait_until(lock, deadline, [&] { return command->Result || (closed_ && !command->Taken); });
  if (!command->Result && !command->Taken) {
    // Withdrawn: the core never sees it.
    commands_.erase(std::find(commands_.begin(), commands_.end(), command));
    return {};
  }
  // The core gives a verdict on each command it has taken, within a bound of its own.
  decided_.wait(lock, [&] { return command->Result.has_value(); });
  return *command->Result;
}

std::vector<NetworkInbox::Job> NetworkInbox::TakeJobs() {
  const std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Job> jobs(std::make_move_iterator(jobs_.begin()), std::make_move_iterator(jobs_.end()));
  jobs_.clear();
  return jobs;
}

void NetworkInbox::JudgeCommands(const Judge& judge) {
  std::deque<std::shared_ptr<Command>> taken;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    taken.swap(commands_);
    for (const auto& command : taken) command->Taken = true;
  }
  for (const auto& command : taken) {
    // Its asker waits for a verdict whatever happens.
    Asker asker(*this, command);
    try {
      judge(command->Motion, command->Json, asker);
    } catch (const std::exception& error) {
      Decide(*command, {Outcome::Kind::Refused, std::string("it could not be carried out (") + error.what() + ")"});
    } catch (...) {
      Decide(*command, {Outcome::Kind::Refused, "it could not be carried out"});
    }
  }
}

void NetworkInbox::Decide(Command& command, Outcome outcome) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (command.Result) return;
    command.Result = std::move(outcome);
  }
  // Each asker learns its verdict as soon as it is given.
  decided_.notify_all();
}

NetworkInbox::Asker::Asker(NetworkInbox& inbox, std::shared_ptr<Command> command)
    : inbox_(&inbox), command_(std::move(command)), asked_(command_->Asked) {}

NetworkInbox::Asker::Asker(Asker&& other) noexcept
    : inbox_(other.inbox_), command_(std::exchange(other.command_, nullptr)), asked_(other.asked_) {}

NetworkInbox::Asker& NetworkInbox::Asker::operator=(Asker&& other) noexcept {
  if (this != &other) {
    if (command_) Tell(std::string("it could not be carried out"));
    inbox_ = other.inbox_;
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
  inbox_->Decide(*command_, verdict ? Outcome{Outcome::Kind::Refused, std::move(*verdict)}
                                    : Outcome{Outcome::Kind::WentOut, {}});
  command_.reset();
}

void NetworkInbox::Close() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    jobs_.clear();
  }
  decided_.notify_all();
}
