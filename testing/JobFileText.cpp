/*
 * Gives job copies as text for comparison, and waits for memory by testing the free amount until
 * it suffices.
 */
#include "testing/JobFileText.h"

#include "testing/Slowdown.h"

std::string TextOf(const JobFile& job) { return job.Text(); }

std::string TextOf(const std::shared_ptr<const JobFile>& job) { return job ? TextOf(*job) : "(none)"; }

bool AwaitMemoryRoom(std::uint64_t bytes, std::chrono::milliseconds plainLimit) {
  return WaitUntil([bytes] { return JobCopyPlaces::MemoryFree() >= bytes; }, plainLimit, std::chrono::milliseconds(1));
}
