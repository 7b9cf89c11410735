#pragma once
// The write leases that this process keeps on the shared objects it made (the message queue, the
// shared machine state, and the objects that those replaced) while no other process has them open,
// so that a lock or a condition that a process left taken when it ended is put right before any
// other process can come to meet it.
//
// A process holds a word of an object only in memory that it maps, and a mapping keeps its file
// open, also once the process has closed its descriptor. Linux grants a write lease on a file
// (fcntl F_SETLEASE) only while no open of it exists but the one that asks, and it counts the opens
// of every process of every user in every namespace: also of those that /proc does not show to this
// process (one outside this process's PID namespace, one that made itself undumpable, one whose
// first thread has ended). While the lease is held, another process's open of the file (or a
// truncation by name) waits until the lease is let go: so no other process maps the object, and a
// word found taken is one that a process which ended left taken, or a thread's of this process
// (WordHolds tells which).
//
// The keeper, a thread of its own, takes the lease as soon as the last other open of an object ends
// (inotify tells it of each close), and looks at the object then (the look its owner gives: the
// repair of what was left taken). When another process's open breaks the lease, Linux tells the
// holder by a signal (set to SIGURG: SIGIO would end the process); the keeper lets the lease go,
// and the open returns. A look that finds a word held by a thread of this process is made again a
// millisecond later, since such a hold lasts one copy of a message; an open that comes before the
// look under the lease has gone through waits for it, a tenth of a second at the most, and then
// goes on without it. Once it has gone through, no other process has come near the object, and the
// lease is let go at once. Without inotify (no /proc,
// or its limits reached), the keeper tries for the lease every tenth of a second.
//
// While other processes have an object open, the keeper holds no lease on it: a process that
// opens it in the moment between the end of the last other open and the keeper's new lease (the
// time the keeper takes to be woken: microseconds on an idle computer, some milliseconds on a busy
// one) meets the object as it was left, and so does a process that had it open already when
// another process ended. Then the keeper watches the holds that show when a process closes the
// object (inotify tells it of each open and each close too, so that it knows how many opens other
// processes hold), and puts right in place one that nobody goes on with (HoldWatch): a few seconds
// after the close. When no lease can be had (leases
// switched off through fs.leases-enable, a file system without them, or a kernel that refuses them
// on /dev/shm to the only process that has the file open, as Linux before 5.3 does), that is
// logged once, and every word found taken is waited for as a live holder's. A second open of an
// object inside this process counts as another process's; a child that this process forked shares
// its open until it runs its program (the objects' files are closed then), and takes no word.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "feedwell/core/ipc/RecoverableObject.h"

class LeaseKeeper {
 public:
  // A look at an object that no other process has open: false when it is to be made again soon
  // (a thread of this process held one of its words).
  using Look = std::function<bool(RecoverableObject& object)>;
  // Puts right in place the hold seen, which nobody goes on with while other processes have the
  // object open; judged says how that was told.
  using PutRightGone = std::function<void(RecoverableObject& object, const HoldWords& seen, const std::string& judged)>;

  // The keeper of this process. Its thread starts at the first call, and runs until the process
  // ends.
  static LeaseKeeper& OfThisProcess();

  // Keeps the lease on the object whenever no other process has it open, and looks at it by look
  // each time it takes the lease and before it lets it go, and watches its holds by gone while
  // others have it open, for as long as the object lives. pastKnown: no other process opened it
  // before (this process made it); else its opens, and a close, may have gone untold.
  void Keep(const std::shared_ptr<RecoverableObject>& object, Look look, PutRightGone gone, bool pastKnown = true);
  // Has the keeper look at once at the objects it holds the lease on, and try for the lease on the
  // others (a use found a word taken). From any thread; never waits.
  void LookSoon();
  // Runs what while the keeper holds the object's lease, under it (no other process can open the
  // object meanwhile), and answers true; false, having run nothing, when it holds none.
  bool WhileAlone(const RecoverableObject& object, const std::function<void()>& what);
  // The same, taking the lease when the keeper holds none (its thread may not have taken it again
  // yet since the last other open ended): false when another process has the object open, or is
  // opening it.
  bool AloneNow(const RecoverableObject& object, const std::function<void()>& what);

  LeaseKeeper(const LeaseKeeper&) = delete;
  LeaseKeeper& operator=(const LeaseKeeper&) = delete;

 private:
  struct Entry;

  LeaseKeeper();
  bool Alone(const RecoverableObject& object, bool take, const std::function<void()>& what);
  void Run();
  // Tends every object kept; the milliseconds until one is due again (-1: none before a wake).
  int TendAll();
  int Tend(Entry& entry, RecoverableObject& object, bool asked);
  // Watches the object's holds while other processes have it open (HoldWatch); the milliseconds
  // until the entry is due again (-1: not before a wake).
  int WatchHolds(Entry& entry, RecoverableObject& object);
  // Takes in what inotify told of the objects' opens and closes.
  void ReadOpensAndCloses();
  // Looks at the object under the lease, and lets the lease go when it breaks (once the look is
  // done, or held up too long); the milliseconds until the entry is due again.
  int LookAt(Entry& entry, RecoverableObject& object, bool breaking);
  bool TakeLease(int descriptor);
  std::shared_ptr<Entry> Find(const RecoverableObject& object);

  std::mutex mutex_;
  std::vector<std::shared_ptr<Entry>> entries_;
  std::atomic<bool> lookAsked_{false};
  // Wakes the thread: LookSoon and the lease-break signal write to it.
  int wake_ = -1;
  // inotify, watching each object's file for opens and closes; -1 without.
  int closes_ = -1;
  // Why no lease can be had on /dev/shm at all; empty when leases are granted.
  std::string noLease_;
};

// Why no write lease can be had on a file in /dev/shm that only this process has open
// (descriptor): leases switched off, or a kernel that counts another open where there is none, as
// Linux before 5.3 does on /dev/shm; empty when the lease is granted (and let go again).
std::string WhyNoLease(int descriptor);
