#pragma once
// The places that a job's copy may go into, tried in this order, and the room it takes there:
// - the cache folder ($XDG_CACHE_HOME/Feedwell, else ~/.cache/Feedwell, of this user's alone);
// - else the temporary folder ($TMPDIR, else /tmp): a full or read-only cache is common, and a
//   full disk may leave room on another;
// - else memory, for a copy that fits in what the copies held there may take together.
// A copy's room is taken whole before a byte of it is written: a file without a name for each of
// its parts, each with its length reserved, so that a place without room refuses it at once. A
// copy is refused only when no place can hold it, with each place and why it could not.
//
// Room given back goes to a thread of its own: the last close of a large copy frees its pages
// and its room on the disk, a tenth of a second or more for a gigabyte, which no thread that lets
// a job go may spend (the window's thread does, when a job is replaced). That thread gives back
// what a copy took of memory's bound only once it has closed the copy's files, so that the memory
// that copies hold never goes beyond the bound, not even for a moment.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class JobCopyPlaces {
 public:
  // What the copies held in memory may take together: with what reading a running job costs
  // (about 4 MiB), the jobs held there stay within the 64 MiB that a running job may cost.
  static constexpr std::uint64_t kMemoryBytes = 60ULL << 20;
  // The place that stands for memory.
  static constexpr const char* kMemory = "memory";

  // Room for one copy, in one place.
  struct Room {
    // A file for each part, in the parts' order, with its room taken.
    std::vector<int> Files;
    // Its folder, or kMemory.
    std::string Place;
    // The places tried before it, each with why it could not hold the copy: "not in ... (...),
    // not in ... (...)"; empty for the first place.
    std::string Detour;
    // What it takes of kMemoryBytes.
    std::uint64_t Memory = 0;
  };

  // The cache folder; empty when there is no home to put it in.
  static std::string CacheFolder();
  // What copies may still take in memory: kMemoryBytes less what those held there take, and those
  // given back whose files are not closed yet.
  static std::uint64_t MemoryFree();

  // Room for a copy of size bytes in parts that begin at these offsets (the first at 0), in the
  // first place that can hold it whole; nothing when no place can, refusal then saying why as the
  // predicate of a sentence about the job ("there is no room for its copy: not in ... (...), not
  // in memory (...)").
  static std::optional<Room> Take(std::uint64_t size, const std::vector<std::uint64_t>& partStarts,
                                  std::string& refusal);
  // Closes the files of a copy's room off the calling thread, then gives back what it took of
  // memory's bound.
  static void GiveBack(std::vector<int> files, std::uint64_t memory);
};
