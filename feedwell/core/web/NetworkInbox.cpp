#include "feedwell/core/web/NetworkInbox.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <utility>

#include "feedwell/core/logging/Logging.h"

void NetworkInbox::TellAsker(const Ticket& command, const Outcome& outcome) {
  try {
    command->Asker(outcome);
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
  auto command = std::make_shared<Command>(Command{motion, std::move(json), std::move(answer)});
  Outcome refusal;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!closed_ && commands_.size() < kMaxCommands) {
      commands_.push_back(command);
      return command;
    }
    if (!closed_) refusal = Outcome{Outcome::Kind::TooMany, {}};
  }
  TellAsker(command, refusal);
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
  TellAsker(ticket, Outcome{});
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
    taken.swap(commands_);
  }
  for (const Ticket& command : taken) {
    Outcome outcome;
    try {
      const Verdict refusal = judge(command->Motion, command->Json);
      outcome = refusal ? Outcome{Outcome::Kind::Refused, *refusal} : Outcome{Outcome::Kind::WentOut, {}};
    } catch (const std::exception& error) {
      outcome = Outcome{Outcome::Kind::Refused, std::string("it could not be carried out (") + error.what() + ")"};
    } catch (...) {
      // Its asker is told a verdict whatever happened.
      outcome = Outcome{Outcome::Kind::Refused, "it could not be carried out"};
    }
    TellAsker(command, outcome);
  }
}

void NetworkInbox::Close() {
  std::deque<Ticket> waiting;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    jobs_.clear();
    waiting.swap(commands_);
  }
  for (const Ticket& command : waiting) TellAsker(command, Outcome{});
}
