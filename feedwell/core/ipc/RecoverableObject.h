#pragma once
// What one of Feedwell's shared objects (the message queue, the shared machine state) offers the
// process that made it: its owner (OwnedObject), which makes it anew, keeps it once replaced and
// lets it go; the recovery rule (RecoveryRule), which judges each use of it; and the lease keeper
// (LeaseKeeper), which puts right in place what processes that ended left taken in it. Each
// object holds the rule's record of its own refused uses.
//
// A hold of a lock shows in the words of the lock's holders (HoldWords): a spin lock taken, a
// control word that counts holders, and for the queue the header's positions too, which every
// holder moves. Words that stay as they were seen, once a process that had the object open
// closed it, show a hold that nobody goes on with.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "feedwell/core/ipc/NamedObjectFile.h"
#include "feedwell/core/ipc/OutOfBounds.h"
#include "feedwell/core/ipc/SpinLockSteps.h"

// What a repair put right, for the log.
struct RepairNote {
  std::string what;
  // Something was lost (a message that a process which ended was writing), and the user is told.
  bool lost = false;
};

// The words of an object that show the holds of its locks, as they stood at one look; each object
// says which. Plain data, filled under the guard.
struct HoldWords {
  static constexpr int kCount = 6;
  std::uint64_t words[kCount] = {};
  // Some word shows a hold.
  bool held = false;

  bool operator==(const HoldWords& other) const {
    for (int i = 0; i < kCount; ++i) {
      if (words[i] != other.words[i]) return false;
    }
    return held == other.held;
  }
  bool operator!=(const HoldWords& other) const { return !(*this == other); }
};

// The recovery rule's record of one object's refused uses: for each kind of use (shared, exclusive),
// when the first refusal came since the last use of the kind went through (CoarseNanoseconds; 0:
// none).
struct RefusedUses {
  std::atomic<std::int64_t> since[2] = {};
};

class RecoverableObject {
 public:
  virtual ~RecoverableObject() = default;

  // The object's open file.
  virtual int Descriptor() const = 0;
  // Whether the object is no longer as it was made, given its file's size now (-1 when it cannot
  // be told); also when its mapping shows so (MappingChanged).
  virtual bool SizeChanged(long long size) const = 0;
  // The same with the file's size as it is now.
  bool SizeChanged() const { return SizeChanged(ObjectSize(Descriptor())); }
  // What its mapping alone shows of such a change, without a system call.
  virtual bool MappingChanged() const = 0;
  // Its successor, made under the name (failing, with the library's exception, when the name
  // exists), with what of it outlives it.
  virtual std::shared_ptr<RecoverableObject> MadeAnew(const std::string& name) const = 0;
  // What making it anew loses (" and its 2 waiting messages were dropped"), or, when it is kept
  // beside the new one, what becomes of what it holds; empty when nothing.
  virtual std::string Loss(bool kept) const = 0;
  // Whether, once replaced, it holds nothing more for its owner to take.
  virtual bool Drained() const = 0;
  // Puts right in place the words of its locks and conditions that processes which no longer exist
  // left taken (RepairWords), the note saying what. Called only while no other process has the
  // object open (LeaseKeeper), so that every word found taken is either one of those or a thread's
  // of this process (HeldHere: nothing is changed then).
  virtual Repair RepairIfAlone(OutOfBounds& bad, RepairNote& note) = 0;
  // The words that show holds of its locks, as they stand; false when the mapping faulted.
  virtual bool SeeHolds(HoldWords& seen) const = 0;
  // Puts right in place the holds that seen shows, while other processes may have the object open:
  // the lease keeper found that nobody goes on with them (LeaseKeeper). Only when the words still
  // show them as seen, and no thread of this process holds one (HeldHere: nothing is changed then);
  // the note says what, and how the holder was judged gone (judged, for the log).
  virtual Repair RepairHoldsOfGone(const HoldWords& seen, const std::string& judged, OutOfBounds& bad,
                                   RepairNote& note) = 0;
  // Where this process maps it, to tell its own mapping from this process's others.
  virtual const void* MappedAt() const = 0;
  virtual std::size_t MappedSize() const = 0;

  RefusedUses& Refused() { return refused_; }

 private:
  RefusedUses refused_;
};
