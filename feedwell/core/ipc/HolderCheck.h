#pragma once
// Whether a process other than this one can hold a word of one of Feedwell's open objects (the
// message queue, the shared machine state). A process holds a word only in memory that it maps,
// and a mapping keeps its file open, also once the process has closed its descriptor. Linux grants
// a write lease on a file (fcntl F_SETLEASE) only while no open of it exists but the one that asks,
// and it counts the opens of every process of every user in every namespace: also of those that
// /proc does not show to this process (one outside this process's PID namespace, one that made
// itself undumpable, one whose first thread has ended). While the lease is held, any other open of
// the file waits until it is let go, so no process can come to map the object meanwhile: what the
// check found stays true while it lives.
//
// Someone also for a second open of this process's own (a view that a test keeps), and Unknown
// when no lease can be had (leases switched off through fs.leases-enable, a file system without
// them): the caller then waits as for a live holder. A process that shares this process's own open
// (a child that it forked, before the child starts its program) is not told apart from it; such a
// child takes no word.
//
// An open that breaks the lease is told to its holder by a signal, SIGIO unless another is set,
// which would end the process: it is set to SIGURG, which is ignored unless a handler is installed.
// The process makes one check at a time: two on one open would share its one lease, and the first
// to end would let it go under the other. A check does no wait of its own, so the next one waits
// only for what its holder does under it (raw steps on the object's words).

#include <mutex>

class HolderCheck {
 public:
  enum class Answer { Nobody, Someone, Unknown };

  // Looks at the open object (descriptor); when no other process has it open, keeps it so until
  // the destruction.
  explicit HolderCheck(int descriptor);
  ~HolderCheck();

  HolderCheck(const HolderCheck&) = delete;
  HolderCheck& operator=(const HolderCheck&) = delete;

  Answer Found() const { return found_; }
  // Unknown: why no lease could be had (an errno value).
  int Error() const { return error_; }

 private:
  std::unique_lock<std::mutex> turn_;
  int descriptor_;
  Answer found_ = Answer::Unknown;
  int error_ = 0;
};
