/*
 * Both ends of a motion share one record, whose state changes at most once, from OnItsWay to Out
 * or Refused. Kept, Broken and Withdraw test for OnItsWay before they write, so the first of them
 * to act decides and later calls change nothing.
 */
#include "feedwell/controllers/MotionVerdict.h"

MotionVerdict MotionVerdict::Refused(std::string why) {
  return MotionVerdict(std::make_shared<Record>(Record{State::Refused, std::move(why)}));
}

MotionVerdict MotionVerdict::Out() { return MotionVerdict(std::make_shared<Record>(Record{State::Out, {}})); }

std::pair<MotionVerdict, MotionVerdict::Promise> MotionVerdict::OnItsWay() {
  auto record = std::make_shared<Record>();
  return {MotionVerdict(record), Promise(record)};
}

MotionVerdict::State MotionVerdict::Current() const { return record_->Current; }

const std::string& MotionVerdict::Why() const { return record_->Why; }

void MotionVerdict::Withdraw(const std::string& why) {
  if (record_->Current != State::OnItsWay) return;
  record_->Current = State::Refused;
  record_->Why = why;
}

MotionVerdict::Promise& MotionVerdict::Promise::operator=(Promise&& other) noexcept {
  if (this != &other) {
    // The motion held until now is given up first, so its asker reads Refused instead of waiting
    // for good.
    if (record_) Broken(kDropped);
    record_ = std::exchange(other.record_, nullptr);
  }
  return *this;
}

MotionVerdict::Promise::~Promise() {
  if (record_) Broken(kDropped);
}

void MotionVerdict::Promise::Kept() {
  if (record_ && record_->Current == State::OnItsWay) record_->Current = State::Out;
  record_.reset();
}

void MotionVerdict::Promise::Broken(const std::string& why) {
  if (record_ && record_->Current == State::OnItsWay) {
    record_->Current = State::Refused;
    record_->Why = why;
  }
  record_.reset();
}

bool MotionVerdict::Promise::Withdrawn() const { return record_ && record_->Current == State::Refused; }

// The promise's own share counts as one, so 2 or more means that a verdict still holds the record.
bool MotionVerdict::Promise::Heeded() const { return record_ && record_.use_count() > 1; }
