/*
 * Maps thread ids to processors and mirrors the table's size in an atomic, which is updated after
 * each change so that it can be read unlocked.
 */
#include "foundation/signals/ProcessorRegistry.h"

namespace cb {
namespace detail {

ProcessorRegistry& ProcessorRegistry::Instance() {
  static ProcessorRegistry* const registry = new ProcessorRegistry;
  return *registry;
}

ASyncProcessor* ProcessorRegistry::Find(std::uint32_t threadId) const {
  // An unset main thread id is 0, so looking it up must find nothing.
  if (threadId == 0) return nullptr;
  const auto found = processors_.find(threadId);
  return found == processors_.end() ? nullptr : found->second;
}

void ProcessorRegistry::Add(std::uint32_t threadId, ASyncProcessor* processor) {
  processors_[threadId] = processor;
  count_.store(processors_.size());
}

bool ProcessorRegistry::Remove(std::uint32_t threadId, const ASyncProcessor* processor) {
  const auto found = processors_.find(threadId);
  // A replaced processor fails the second test.
  if (found == processors_.end() || found->second != processor) return false;
  processors_.erase(found);
  count_.store(processors_.size());
  return true;
}

}  // namespace detail
}  // namespace cb
