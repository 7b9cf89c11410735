#pragma once
// What becomes of one of Feedwell's shared objects (the message queue, the shared machine state)
// after a use of it by the process that made it: the one rule, for both, that chooses between
// waiting, putting the object right in place and making it anew.
//
// The library's locks record no owner, so a lock or a condition left taken by a process that died
// looks like one in use. Only a process that maps the object can hold a word of it, and Linux tells
// whether any other process has the object open (HolderCheck, whose lease also keeps every other
// process out while it lasts). The rule's holder check answers nobody, someone or unknown: only
// when no other process can hold the object, and no thread of this one holds a word of it, are its
// words put right where they are (RepairWords), with the messages it holds. When the check cannot
// tell, the rule waits as for a live holder. Making an object anew cuts off every process that
// keeps it open, so it is the last resort:
//
//   the use ended                           the rule
//   done                                    done
//   done, and found a field out of bounds   done (what it did counts); the object is made anew
//   a field out of bounds                   made anew; the use runs once more, on the new one
//   cut short, the object's size changed    made anew; the use runs once more
//   cut short, the size as it was made      made anew (/dev/shm has no room: NoRoom), not run again
//   a lock or a condition was taken         busy, unless the holder check (at most one a second)
//                                           answers nobody: its words are put right in place,
//                                           and the use runs once more; once that kind of use has
//                                           been refused for 30 s while the check answered
//                                           someone or unknown, made anew, and the use runs once
//                                           more
//
// An object is made anew by its OwnedObject, which keeps the one it replaced, when that is whole,
// for the processes that still map it. A replaced object is never made anew: what would make it
// anew drops it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

#include "feedwell/core/ipc/HolderCheck.h"
#include "feedwell/core/ipc/InterprocessFailure.h"
#include "feedwell/core/ipc/OutOfBounds.h"
#include "feedwell/core/ipc/SpinLockSteps.h"

// Why an object whose size another program changed (or that was cut short under a use) is made anew.
constexpr const char* kChangedInSize = "was changed in size by another program";

class RecoveryRule {
 public:
  static constexpr std::chrono::seconds kLookInterval{1};
  static constexpr std::chrono::seconds kHolderTakenForGone{30};
  // Why an object whose lock stayed taken that long is made anew (the two say the same time).
  static constexpr const char* kStayedTaken =
      "stayed locked for over 30 seconds while other programs kept it open, so its holder was taken to be gone";
  static constexpr const char* kNoRoomLeft = "could not be written into, as /dev/shm has no room left";

  enum class Step {
    // The use's answer stands.
    Stand,
    // Words left taken were put right in place (why says which): the use runs once more.
    PutRight,
    // The object is made anew, for why.
    MakeAnew,
  };

  struct Verdict {
    Step step = Step::Stand;
    // What the use answers when it does not run again.
    ObjectAccess access = ObjectAccess::Done;
    std::string why;
    // MakeAnew: the use runs once more, on the new object.
    bool useAgain = false;
    // MakeAnew: the object is whole, and kept for the processes that still map it.
    bool whole = false;
    // PutRight: something was lost (a message that a process which ended was writing), and the
    // user is told.
    bool lost = false;
  };

  // What a repair put right, for the log; lost: as above.
  struct RepairNote {
    std::string what;
    bool lost = false;
  };

  // The verdict on a use of the object that ended so (bad: what it found out of bounds). Exclusive
  // and shared uses are refused apart: a writer may be kept out while readers go through. Object
  // provides int Descriptor() const (of the object's file), bool SizeChanged() const, and Repair
  // RepairIfAlone(OutOfBounds& bad, RepairNote& note): RepairWords on its words, the note saying
  // what was put right; the rule calls it only while its holder check shows that no other process
  // can hold the object.
  template <typename Object>
  Verdict Judge(Object& object, bool exclusive, ObjectAccess access, const OutOfBounds& bad) {
    switch (access) {
      case ObjectAccess::Done:
        NoteDone(exclusive);
        if (bad.Found()) return MadeAnew(access, bad.Why(), false);
        return {};
      case ObjectAccess::Damaged: return MadeAnew(access, bad.Why(), true);
      case ObjectAccess::CutShort: return CutShort(object.SizeChanged());
      case ObjectAccess::LockTaken: break;
      case ObjectAccess::NoRoom:
      case ObjectAccess::Missing: return Stand(access);
    }
    const bool stuck = NoteRefused(exclusive);
    if (LookDue()) {
      // The check lives until the repair has ended, so that no process comes to map the object
      // meanwhile.
      const HolderCheck others(object.Descriptor());
      if (others.Found() == HolderCheck::Answer::Unknown) NoteHoldersUnknown(others.Error());
      OutOfBounds found;
      RepairNote note;
      const Repair repair =
          others.Found() == HolderCheck::Answer::Nobody ? object.RepairIfAlone(found, note) : Repair::HeldHere;
      switch (repair) {
        case Repair::PutRight:
        case Repair::NothingLeftTaken: {
          NoteDone(exclusive);
          Verdict verdict{Step::PutRight, access, std::move(note.what)};
          verdict.lost = note.lost;
          return verdict;
        }
        case Repair::Damaged: return MadeAnew(ObjectAccess::Damaged, found.Why(), true);
        case Repair::CutShort: return CutShort(object.SizeChanged());
        case Repair::HeldHere: break;
      }
    }
    if (!stuck) return Stand(access);
    Verdict verdict = MadeAnew(access, kStayedTaken, true);
    verdict.whole = true;
    return verdict;
  }

 private:
  static Verdict Stand(ObjectAccess access) {
    Verdict verdict;
    verdict.access = access;
    return verdict;
  }
  static Verdict MadeAnew(ObjectAccess access, std::string why, bool useAgain) {
    Verdict verdict{Step::MakeAnew, access, std::move(why)};
    verdict.useAgain = useAgain;
    return verdict;
  }
  static Verdict CutShort(bool sizeChanged);
  // Logs, once in the process's life, that the holder check cannot tell (error: why), so that
  // locks left taken are waited for as for live holders.
  static void NoteHoldersUnknown(int error);
  void NoteDone(bool exclusive);
  // A refusal of the kind of use; true once that kind has been refused for kHolderTakenForGone
  // (its watch then starts afresh).
  bool NoteRefused(bool exclusive);
  // True at most once every kLookInterval.
  bool LookDue();

  // CoarseNanoseconds of the first refusal of each kind since its last use went through; 0: none.
  std::atomic<std::int64_t> refusedSince_[2] = {};
  std::atomic<std::int64_t> lastLook_{0};
};
