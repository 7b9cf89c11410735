#pragma once
// Who has one of Feedwell's objects open or mapped, as /proc shows it to this process: for the
// lease keeper's judgement of a hold that nobody goes on with (LeaseKeeper), which sets what /proc
// shows beside the count of opens that Linux tells it.
//
// Each process counts for the opens of the file that it holds: a descriptor that refers to it, or
// a mapping of it whose descriptor was closed (so a library host, which maps the queue and closes
// its descriptor, counts once). This process counts for its opens and mappings beside the
// object's own descriptor and mapping. What /proc does not show (a process of another PID
// namespace, one that made itself undumpable, one of another user) is not counted, and nothing is
// known of its threads: its opens are missing from the count.

#include <cstddef>
#include <string>

struct OpenersSeen {
  // The opens counted, of every process that /proc shows.
  int opens = 0;
  // A process that has the file open and may hold one of its locks and go on with it later: one
  // of its threads is stopped (a signal, a debugger), traced, or in an uninterruptible wait. Its
  // pid and state, for the log; empty when there is none.
  std::string heldUp;
};

// The openers of the open file (descriptor), this process's own mapping of it given.
OpenersSeen SeeOpeners(int descriptor, const void* mappedAt, std::size_t mappedSize);
