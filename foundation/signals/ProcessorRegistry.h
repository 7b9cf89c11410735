#pragma once
// The process-wide table of call processors by thread id and the main thread's id. Internal to
// the signals library: processors and deliveries use it; callers use ASyncProcessor's class-level
// functions.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>

namespace cb {

class ASyncProcessor;

namespace detail {

class ProcessorRegistry {
 public:
  // Never destroyed, so that processors and emissions in static destructors still find it.
  static ProcessorRegistry& Instance();

  // Recursive, so that a processor's hooks, which run while a delivery holds it, may still ask
  // the class-level questions.
  std::recursive_mutex mutex;
  // 0 while no processor is marked as the main thread's.
  std::atomic<std::uint32_t> mainThreadId{0};

  // The rest only under the mutex.
  ASyncProcessor* Find(std::uint32_t threadId) const;
  bool IsEmpty() const { return processors_.empty(); }
  // Replaces the processor registered for that thread, if any.
  void Add(std::uint32_t threadId, ASyncProcessor* processor);
  // Removes the entry of that thread only when it names this processor, so that a replaced
  // processor going away leaves the live one registered. Answers whether it did.
  bool Remove(std::uint32_t threadId, const ASyncProcessor* processor);

  // Read without the lock: lets emissions in a process without processors skip the lock.
  bool MayHaveProcessors() const { return count_.load() != 0; }

 private:
  ProcessorRegistry() = default;

  std::map<std::uint32_t, ASyncProcessor*> processors_;
  std::atomic<std::size_t> count_{0};
};

}  // namespace detail
}  // namespace cb
