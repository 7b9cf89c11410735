#include "feedwell/ui/PortWatcher.h"

#include <utility>

#include "feedwell/controllers/SerialPortEnumerator.h"

PortWatcher::PortWatcher(Notice notice, PortList list) : notice_(std::move(notice)), list_(std::move(list)) {
  if (!list_) list_ = &PortWatcher::SystemPorts;
  reported_ = list_();
}

void PortWatcher::Tick() {
  std::set<std::string> now = list_();
  if (now == reported_) {
    havePending_ = false;
    return;
  }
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
