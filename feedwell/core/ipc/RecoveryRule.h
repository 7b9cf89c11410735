#pragma once
// What becomes of one of Feedwell's shared objects (the message queue, the shared machine state)
// after a use of it by the process that made it: the one rule, for both objects, for the one kept
// under the name and for those it replaced, which are kept for the processes that still map them.
//
// The library's locks record no owner, so a lock or a condition left taken by a process that died
// looks like one in use. Only a process that maps the object can hold a word of it. While no other
// process has the object open, the lease keeper (LeaseKeeper) holds a lease on it, and puts right in
// place what it finds left taken: as soon as it has the lease again after another process's last
// open ended, and before another process's open returns. A use that finds a word taken before the
// keeper has looked puts it right itself, under the lease, and runs again; else it waits (busy), as
// for a live holder, and has the keeper look again at once. Making an object anew cuts off every
// process that keeps it open, so it is the last resort:
//
//   the use ended                           the kept object                     a replaced one
//   done                                    done                                done
//   done, and found a field out of bounds   done (what it did counts); made     done; let go
//                                           anew
//   a field out of bounds                   made anew; the use runs on the new  let go
//   cut short, the object's size changed    made anew; the use runs on the new  let go
//   cut short, its size as it was made      made anew: another program cut its  let go
//                                           pages out, and /dev/shm has no room
//                                           (NoRoom), not run again
//   a lock or a condition taken, and no     put right in place; the use runs    put right in place; the
//   other process has the object open       again on it                         use runs again on it
//   a lock or a condition taken             busy; once that kind of use has     busy
//                                           been refused for 30 s, made anew,
//                                           the old one kept, and the use runs
//                                           on the new
//   no room for what it writes, or the      as it stands                        as it stands
//   object missing
//
// Made anew: by the owner, under the name (OwnedObject); the old object is kept beside the new one
// only when its lock stayed taken, since only then is it whole. One whose size is as it was made
// stays in use while its successor cannot be made (/dev/shm has no room for it). Let go: the owner drops a replaced
// object, which is never made anew. A use runs twice at the most (on an object made in its place,
// or on one put right): what its second run ends in is carried out too, but it does not run again. Exclusive and shared uses are
// refused apart, so that a writer may be kept out while readers go through.

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "feedwell/core/ipc/InterprocessFailure.h"
#include "feedwell/core/ipc/LeaseKeeper.h"
#include "feedwell/core/ipc/OutOfBounds.h"
#include "feedwell/core/ipc/RecoverableObject.h"

// Why an object whose size another program changed (or that was cut short under a use) is made anew.
constexpr const char* kChangedInSize = "was changed in size by another program";

namespace RecoveryRule {

constexpr std::chrono::seconds kHolderTakenForGone{30};
// Why an object whose lock stayed taken that long is made anew (the two say the same time).
constexpr const char* kStayedTaken =
    "stayed locked for over 30 seconds while other programs kept it open, so its holder was taken to be gone";
constexpr const char* kNoRoomLeft = "could not be written into, as /dev/shm has no room left";

// The table's rows, in its order.
enum class Row { Done, DoneOutOfBounds, OutOfBounds, ChangedInSize, NoRoomLeft, Busy, StayedTaken, Stands };

struct Verdict {
  Row row = Row::Done;
  // Why the object is made anew or let go.
  std::string why;
};

// The row of a use of the object that ended so (bad: what it found out of bounds).
Verdict Judge(RecoverableObject& object, bool exclusive, ObjectAccess access, const OutOfBounds& bad);

enum class Held { Kept, Replaced };

// What becomes of an object made anew: dropped (it is damaged, or cut short), kept beside its
// successor for the programs that still keep it open (it is whole), or kept in use until its
// successor is made (its size is as it was made, but pages of it are missing).
enum class Old { Dropped, KeptBeside, InUseUntilMade };

// What the rule asks of the owner of the objects.
template <typename Object>
class Owner {
 public:
  // Makes the object anew in place of old, for why, when old is still the kept one, and does with
  // old as told; then the kept object (old itself while its successor cannot be made, unless old is
  // dropped), or empty when it is missing (whyMissing says why).
  virtual std::shared_ptr<Object> MakeAnew(const std::shared_ptr<Object>& old, const std::string& why, Old what,
                                           std::string& whyMissing) = 0;
  // Lets the replaced object go, for why.
  virtual void LetGo(const std::shared_ptr<Object>& replaced, const std::string& why) = 0;
  // Puts right in place what processes that ended left taken in the object, when no other process
  // has it open and no thread of this process holds a word of it; true when it put something right.
  virtual bool PutRightAlone(Object& object) = 0;

 protected:
  ~Owner() = default;
};

// Runs body(object, bad) on the object, held so, and carries out the row that its answer falls
// in; what the use answers (Missing when the object was made anew and could not be: whyMissing
// says why). exclusive: the kind of use.
template <typename Object, typename Body>
ObjectAccess Use(Owner<Object>& owner, Held held, std::shared_ptr<Object> object, bool exclusive, const Body& body,
                 std::string& whyMissing) {
  const bool kept = held == Held::Kept;
  for (bool again = true;; again = false) {
    OutOfBounds bad;
    const ObjectAccess access = body(*object, bad);
    const Verdict verdict = Judge(*object, exclusive, access, bad);
    switch (verdict.row) {
      case Row::Done:
      case Row::Stands: return access;
      case Row::DoneOutOfBounds:
        if (kept) {
          owner.MakeAnew(object, verdict.why, Old::Dropped, whyMissing);
        } else {
          owner.LetGo(object, verdict.why);
        }
        return access;
      case Row::OutOfBounds:
      case Row::ChangedInSize:
        if (!kept) {
          owner.LetGo(object, verdict.why);
          return access;
        }
        object = owner.MakeAnew(object, verdict.why, Old::Dropped, whyMissing);
        break;
      case Row::NoRoomLeft:
        if (kept) {
          owner.MakeAnew(object, verdict.why, Old::InUseUntilMade, whyMissing);
        } else {
          owner.LetGo(object, verdict.why);
        }
        return ObjectAccess::NoRoom;
      case Row::Busy:
        if (again && owner.PutRightAlone(*object)) break;
        LeaseKeeper::OfThisProcess().LookSoon();
        return access;
      case Row::StayedTaken: {
        if (!kept) return access;
        std::shared_ptr<Object> made = owner.MakeAnew(object, verdict.why, Old::KeptBeside, whyMissing);
        // Not made: the old one stays in use, and this use has been refused.
        if (made == object) return access;
        object = std::move(made);
        break;
      }
    }
    if (!again) return access;
    if (!object) return ObjectAccess::Missing;
  }
}

}  // namespace RecoveryRule
