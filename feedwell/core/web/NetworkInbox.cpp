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
  const auto command = std::make_shared<Command>(Command{motion, std::move(json), false, std::nullopt});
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
  // The core judges the commands it has taken at once, and gives a verdict on each.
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
    Outcome outcome;
    try {
      const Verdict refusal = judge(command->Motion, command->Json);
      outcome = refusal ? Outcome{Outcome::Kind::Refused, *refusal} : Outcome{Outcome::Kind::WentOut, {}};
    } catch (const std::exception& error) {
      outcome = Outcome{Outcome::Kind::Refused, std::string("it could not be carried out (") + error.what() + ")"};
    } catch (...) {
      // Its asker waits for a verdict whatever happened.
      outcome = Outcome{Outcome::Kind::Refused, "it could not be carried out"};
    }
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      command->Result = std::move(outcome);
    }
    // Each asker learns its verdict at once, before the next command is judged.
    decided_.notify_all();
  }
}

void NetworkInbox::Close() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    jobs_.clear();
  }
  decided_.notify_all();
}
