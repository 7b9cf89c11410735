#pragma once
// Feedwell's jobs: the current job (the one the main window shows and "Cut Now!" runs), a list
// of queued jobs with look-up by identifier, and the jog step of the jog buttons. GUI thread only.

#include <deque>
#include <memory>
#include <string>

#include <boost/signals2/signal.hpp>

#include "feedwell/core/PendingToolpath.h"

class ToolpathQueue {
 public:
  using ToolpathPtr = std::shared_ptr<PendingToolpath>;
  using ToolpathSignal = boost::signals2::signal<void(ToolpathPtr)>;
  using RemovedSignal = boost::signals2::signal<void(const ToolpathId&)>;

  // A job that is not null and not already current becomes current and CurrentChanged is
  // raised with it; otherwise nothing happens.
  void SetCurrent(ToolpathPtr job);
  // Empty until the first job arrives; never cleared afterwards.
  const ToolpathPtr& GetCurrent() const { return Current; }

  // Puts the job at the front of the list and raises ToolpathQueued.
  void Push(ToolpathPtr job);
  // The first job in list order with that identifier; empty when none.
  ToolpathPtr Find(const ToolpathId& id) const;
  // The text of the last job in list order with that identifier; null when none.
  std::shared_ptr<const JobFile> FindText(const ToolpathId& id) const;
  // Removes every job with that identifier, then raises ToolpathRemoved (also when none was).
  void Remove(const ToolpathId& id);

 private:
  // Destroyed after the signals and the current job.
  std::deque<ToolpathPtr> Jobs;
  ToolpathPtr Current;

 public:
  ToolpathSignal CurrentChanged;
  ToolpathSignal ToolpathQueued;
  RemovedSignal ToolpathRemoved;
  // Distance of one jog button press in machine units; the main window's step choice sets it.
  float JogStep = 0.05f;
};
