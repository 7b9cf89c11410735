#include "testing/JobFileText.h"

#include "testing/Slowdown.h"

std::string TextOf(const JobFile& job) {
  std::string text(static_cast<std::size_t>(job.Size()), '\0');
  std::size_t read = 0;
  while (read < text.size()) {
    job.Await(read);
    const std::size_t count = job.Read(read, text.data() + read, text.size() - read);
    if (count == 0) break;
    read += count;
  }
  text.resize(read);
  return text;
}

std::string TextOf(const std::shared_ptr<const JobFile>& job) { return job ? TextOf(*job) : "(none)"; }

bool AwaitMemoryRoom(std::uint64_t bytes, std::chrono::milliseconds plainLimit) {
  return WaitUntil([bytes] { return JobCopyPlaces::MemoryFree() >= bytes; }, plainLimit, std::chrono::milliseconds(1));
}
