#pragma once
// What one of Feedwell's shared objects (the message queue, the shared machine state) offers the
// process that made it: its owner (OwnedObject), which makes it anew, keeps it once replaced and
// lets it go; the recovery rule (RecoveryRule), which judges each use of it; and the lease keeper
// (LeaseKeeper), which puts right in place what processes that ended left taken in it. Each
// object holds the rule's record of its own refused uses.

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

  RefusedUses& Refused() { return refused_; }

 private:
  RefusedUses refused_;
};
