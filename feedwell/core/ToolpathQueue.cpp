/*
 * Keeps the current job apart from the queued ones: Push and Remove leave Current alone. Each
 * change is made before its signal is raised, so slots find the new state.
 */
#include "feedwell/core/ToolpathQueue.h"

#include <algorithm>

void ToolpathQueue::SetCurrent(ToolpathPtr job) {
  if (!job || job == Current) return;
  Current = std::move(job);
  CurrentChanged(Current);
}

void ToolpathQueue::Push(ToolpathPtr job) {
  Jobs.push_front(job);
  ToolpathQueued(job);
}

ToolpathQueue::ToolpathPtr ToolpathQueue::Find(const ToolpathId& id) const {
  const auto found = std::find_if(Jobs.begin(), Jobs.end(), [&](const ToolpathPtr& job) { return job->GetId() == id; });
  return found == Jobs.end() ? ToolpathPtr() : *found;
}

std::shared_ptr<const JobFile> ToolpathQueue::FindText(const ToolpathId& id) const {
  // Searches from the back: of jobs sharing an identifier this takes the one pushed first, Find
  // the one pushed last.
  const auto found = std::find_if(Jobs.rbegin(), Jobs.rend(), [&](const ToolpathPtr& job) { return job->GetId() == id; });
  return found == Jobs.rend() ? nullptr : (*found)->GetText();
}

void ToolpathQueue::Remove(const ToolpathId& id) {
  Jobs.erase(std::remove_if(Jobs.begin(), Jobs.end(), [&](const ToolpathPtr& job) { return job->GetId() == id; }),
             Jobs.end());
  ToolpathRemoved(id);
}
