/*
 * Compares the port names present now with the set last reported and calls the notice for each
 * difference. Tick drives this: a set that differs is first kept as pending, and reported only
 * when the next read gives the same set.
 */
#include "feedwell/ui/PortWatcher.h"

#include <utility>

#include "feedwell/controllers/SerialPortEnumerator.h"
#include "feedwell/ui/PortChangeNotifier.h"

PortWatcher::PortWatcher(Notice notice, PortList list) : notice_(std::move(notice)), list_(std::move(list)) {
  if (!list_) {
    list_ = &PortWatcher::SystemPorts;
    // Watched before the first read, so that no change falls between the two.
    changes_ = std::make_unique<PortChangeNotifier>(SerialPortEnumerator::PortEntries());
    if (!changes_->WatchesAll()) changes_.reset();
  }
  // The ports present at the start are the baseline: no notice is given for them.
  reported_ = list_();
}

PortWatcher::~PortWatcher() = default;

int PortWatcher::NotificationFd() const { return changes_ ? changes_->Fd() : -1; }

void PortWatcher::Tick() {
  if (changes_) {
    const bool notified = changes_->Take();
    if (!notified && !havePending_ && !lookAgain_) return;
    lookAgain_ = notified;
  }
  std::set<std::string> now = list_();
  if (now == reported_) {
    havePending_ = false;
    return;
  }
  // Another difference starts the wait anew: with A reported, the reads {A, B}, {A, C}, {A, C}
  // report C at the third and never B.
  if (!havePending_ || now != pending_) {
    pending_ = std::move(now);
    havePending_ = true;
    return;
  }
  // Stable for two reads: report the differences, removals first.
  const std::set<std::string> before = std::move(reported_);
  reported_ = pending_;
  havePending_ = false;
  for (const std::string& port : before)
    if (!reported_.count(port)) notice_(false, port);
  for (const std::string& port : reported_)
    if (!before.count(port)) notice_(true, port);
}

std::set<std::string> PortWatcher::SystemPorts() { return SerialPortEnumerator().PresentPortNames(); }
