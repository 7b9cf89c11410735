#pragma once
// A named interprocess object as the process that made it holds it: opened once and kept until
// its name is removed, so that the frequent calls do not open and map it afresh.
//
// Other processes of the same user may change it under its owner. At most every tenth of a second
// a use first looks at its size and whether its name still leads to it, and so does every Verify
// (which the poll calls); any other use looks at its mapping alone, with no system call. An object
// changed in size, removed or replaced is made anew under its name, logged and told the user
// (ReplacementNotices: a program that keeps changing it has what becomes of the object told once a
// minute, summed). An object cut short between two looks faults the access, which the objects'
// uses guard (MappingFaultGuard): they make it anew as on a change of size; one wiped meanwhile
// holds fields that its uses find out of bounds.
//
// When another user of the computer holds the name, the process makes a private object in its
// place: its name is removed at once, so only this process reaches it. Feedwell's own HTTP API
// then goes on working, while other programs cannot reach Feedwell; the user is told.
//
// Making an object anew cuts off the processes that keep the old one open: they go on writing
// into it, and reading from it. So an object replaced while it was whole (its name removed or
// taken by another object, its lock kept taken while others map it) is kept, with its mapping,
// while another process maps it or, for the queue, while it holds messages: the queue's reader
// takes them, and the state's writer publishes into it too, never waiting for its lock. At most
// kMaxReplaced are kept; the oldest goes first. Whether others still have them open is looked at,
// at a Verify, once a second (under the lease that LeaseKeeper holds while nobody else has it open).
//
// Every use of the kept object, and of a replaced one, goes by the recovery rule (RecoveryRule::Use),
// and every object made is kept under a lease while no other process has it open (LeaseKeeper),
// whose looks put right what processes that ended left taken in it, logged.
//
// An object is made anew by building its successor under a private name first, and only then
// giving it the name: while the successor cannot be built (/dev/shm has no room for it) or named
// (another program keeps a file or a folder under the name), the old object stays in use, unless
// it is damaged, and is tried again at a use or a check, at most once a second. An object with
// nothing to use in its place is missing: its uses fail, saying why, and it is tried again in the
// same way. The user is told (again only a minute later), and told when it is made at last.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include <boost/interprocess/exceptions.hpp>
#include <boost/interprocess/shared_memory_object.hpp>

#include "feedwell/core/ipc/CoarseClock.h"
#include "feedwell/core/ipc/InterprocessFailure.h"
#include "feedwell/core/ipc/LeaseKeeper.h"
#include "feedwell/core/ipc/NamedObjectFile.h"
#include "feedwell/core/ipc/OutOfBounds.h"
#include "feedwell/core/ipc/RecoverableObject.h"
#include "feedwell/core/ipc/RecoveryRule.h"
#include "feedwell/core/ipc/ReplacementNotices.h"
#include "feedwell/core/ipc/SpinLockSteps.h"

// Logs and posts, for the window, that another user holds the name of the object (the queue or
// the shared machine state, as what says).
void ReportNameHeldByAnotherUser(const std::string& name, const std::string& what, const std::string& consequence);
// Logs that words of the object were put right in place, and what; posts it too when tell is set;
// untold counts the times they were put right since this was last logged.
void ReportPutRight(const std::string& name, const std::string& what, const std::string& putRight, bool tell,
                    int untold);

template <typename Object>
class OwnedObject final : public RecoveryRule::Owner<Object> {
  static_assert(std::is_base_of_v<RecoverableObject, Object>, "an owned object is a recoverable one");

 public:
  using Maker = std::function<std::shared_ptr<Object>(const std::string& name)>;

  // what names the object for the user ("The message queue"); consequence says what its loss
  // to another user, or its absence, costs.
  OwnedObject(std::string what, std::string consequence)
      : what_(std::move(what)), consequence_(std::move(consequence)), notices_(what_) {}

  // Makes the object under the name (make(name) must create it, failing when it exists) and
  // keeps it; or keeps leftBehind, an object that is under the name already. True when it carries
  // the name; false when another user holds the name and a private object is kept in its place.
  // When it cannot be made, throws what make throws: the object is then missing, and make is tried
  // again.
  bool Make(const std::string& name, Maker make, std::shared_ptr<Object> leftBehind = nullptr) {
    std::lock_guard<std::mutex> lock(mutex_);
    name_ = name;
    named_ = true;
    kept_.reset();
    replaced_.clear();
    replacedCount_.store(0, std::memory_order_relaxed);
    make_ = std::move(make);
    missing_.clear();
    pending_.reset();
    notices_.Start(name);
    toldPutRightAt_.reset();
    putRightUntold_ = 0;
    if (leftBehind) {
      Keep(std::move(leftBehind), false);
      return true;
    }
    try {
      return MakeKept(make_, false);
    } catch (const boost::interprocess::interprocess_exception& error) {
      NoteMissing("", std::string("could not be made: ") + error.what());
      throw;
    }
  }

  // The kept object, checked as above (and made anew when it was changed). Empty when this process
  // made none, and when it is missing: whyMissing then says why.
  std::shared_ptr<Object> Kept(std::string& whyMissing) { return Checked(DueForCheck(), whyMissing); }
  // The check now, the name included, and a try at a missing object when one is due; it counts as
  // the next due check.
  void Verify() {
    lastCheck_.store(CoarseNanoseconds(), std::memory_order_relaxed);
    std::string whyMissing;
    Checked(true, whyMissing);
    LookAtReplaced();
    std::lock_guard<std::mutex> lock(mutex_);
    notices_.TellCounted(missing_, std::chrono::steady_clock::now());
  }

  // Makes the object anew in place of stuck, under its name when this process holds that, else
  // privately, reports why, and does with stuck as told (kept beside the new one for the processes
  // that map it, when it is whole); nothing when stuck is no longer the kept object (another thread
  // replaced it already), or when it is to be tried again only later. True when this call replaced
  // it or tried to: when it could not make the new one, stuck stays in use (unless it is dropped:
  // the object is then missing).
  bool Remake(const std::shared_ptr<Object>& stuck, const std::string& why, RecoveryRule::Old old) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (kept_ != stuck) return false;
    if (pending_ && std::chrono::steady_clock::now() < nextTry_ && old != RecoveryRule::Old::Dropped) return false;
    ReplaceKept(why, old);
    return true;
  }

  // Drops the kept object, and those it replaced, when it was made under the name (or in its
  // place), and tries no more to make it.
  void Forget(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (name != name_) return;
    kept_.reset();
    replaced_.clear();
    replacedCount_.store(0, std::memory_order_relaxed);
    missing_.clear();
    pending_.reset();
  }

  // What the recovery rule asks of the owner.
  std::shared_ptr<Object> MakeAnew(const std::shared_ptr<Object>& old, const std::string& why, RecoveryRule::Old what,
                                   std::string& whyMissing) override {
    Remake(old, why, what);
    return Kept(whyMissing);
  }
  void LetGo(const std::shared_ptr<Object>& replaced, const std::string& why) override {
    DropReplaced(replaced, why + replaced->Loss(false));
  }
  bool PutRightAlone(Object& object) override {
    bool putRight = false;
    LeaseKeeper::OfThisProcess().AloneNow(object, [&] { putRight = LookAlone(object) == Repair::PutRight; });
    return putRight;
  }

  // The replaced objects that are kept, oldest first. A use that finds none takes no lock.
  std::vector<std::shared_ptr<Object>> Replaced() {
    if (replacedCount_.load(std::memory_order_relaxed) == 0) return {};
    std::lock_guard<std::mutex> lock(mutex_);
    return replaced_;
  }

 private:
  static constexpr std::size_t kMaxReplaced = 4;

  // Under the lock: keeps the replaced object while others map it.
  void KeepReplaced(const std::shared_ptr<Object>& object) {
    if (replaced_.size() == kMaxReplaced) {
      notices_.LetGo(std::string("more than ") + std::to_string(kMaxReplaced) + " replaced ones were kept" +
                         replaced_.front()->Loss(false),
                     std::chrono::steady_clock::now());
      replaced_.erase(replaced_.begin());
    }
    replaced_.push_back(object);
    replacedCount_.store(replaced_.size(), std::memory_order_relaxed);
  }

  void DropReplaced(const std::shared_ptr<Object>& object, const std::string& why) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto at = replaced_.begin(); at != replaced_.end(); ++at) {
      if (*at != object) continue;
      replaced_.erase(at);
      replacedCount_.store(replaced_.size(), std::memory_order_relaxed);
      notices_.LetGo(why, std::chrono::steady_clock::now());
      return;
    }
  }

  // At a Verify, at most once a second: the replaced objects that no other process has open and
  // that hold nothing more go. Whether one holds nothing is looked at under the lease, which keeps
  // every other process out, so that no message comes in after the look. The looks are made
  // without the lock.
  void LookAtReplaced() {
    const auto now = std::chrono::steady_clock::now();
    std::vector<std::shared_ptr<Object>> replaced;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (replaced_.empty() || now < nextReplacedLook_) return;
      nextReplacedLook_ = now + kTryInterval;
      replaced = replaced_;
    }
    for (const std::shared_ptr<Object>& object : replaced) {
      bool drained = false;
      if (LeaseKeeper::OfThisProcess().WhileAlone(*object, [&] { drained = object->Drained(); }) && drained) {
        DropReplaced(object, "no other program keeps it open any more");
      }
    }
  }

  // A look at an object that no other process has open (the lease keeper's, or a use's that found
  // a word taken): what processes that ended left taken in it is put right, and logged. A word out
  // of bounds, or an object cut short, is left to its next use, which makes it anew.
  Repair LookAlone(RecoverableObject& object) {
    OutOfBounds bad;
    RepairNote note;
    const Repair repair = object.RepairIfAlone(bad, note);
    if (repair == Repair::PutRight) NotePutRight(object, note);
    return repair;
  }

  // Under the lock: whether the object is the kept one or one of those it replaced.
  bool Holds(const RecoverableObject& object) const {
    if (kept_.get() == &object) return true;
    for (const std::shared_ptr<Object>& replaced : replaced_) {
      if (replaced.get() == &object) return true;
    }
    return false;
  }

  // Logs what was put right in the object, when this owner still holds it, at most once a minute
  // as the notices of replacements are; a loss (a message dropped) is logged each time, since it
  // names what was lost, and told the user too.
  void NotePutRight(const RecoverableObject& object, const RepairNote& note) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Holds(object)) return;
    const auto now = std::chrono::steady_clock::now();
    if (!note.lost && toldPutRightAt_ && now - *toldPutRightAt_ < kTellAgainAfter) {
      ++putRightUntold_;
      return;
    }
    toldPutRightAt_ = now;
    ReportPutRight(name_, what_, note.what, note.lost, std::exchange(putRightUntold_, 0));
  }

  std::shared_ptr<Object> Checked(bool due, std::string& whyMissing) {
    std::shared_ptr<Object> kept;
    std::string name;
    bool named = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      TryAgainWhenDue();
      if (!kept_) return Missing(whyMissing);
      kept = kept_;
      // While its successor cannot be made, what became of its name is known.
      named = named_ && due && !pending_;
      if (named) name = name_;
    }
    const char* why = nullptr;
    // One look at the file serves the size and the name; between two, the mapping alone is looked at.
    struct stat open {};
    const bool whole = due ? ::fstat(kept->Descriptor(), &open) == 0 && !kept->SizeChanged(open.st_size)
                           : !kept->MappingChanged();
    if (!whole) {
      why = kChangedInSize;
    } else if (named && !NameLeadsTo(name, open)) {
      // Who holds the name is asked only once it no longer leads to the object, so that the poll's
      // look is one fstat and one lstat.
      why = HolderOfName(name) == NameHolder::Nobody ? "was removed by another program"
                                                      : "was replaced by another program";
    }
    if (why == nullptr) return kept;
    Remake(kept, why, whole ? RecoveryRule::Old::KeptBeside : RecoveryRule::Old::Dropped);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!kept_) return Missing(whyMissing);
    return kept_;
  }

  // Under the lock, while nothing is kept: empty, and why the object is missing when it is.
  std::shared_ptr<Object> Missing(std::string& whyMissing) const {
    if (!missing_.empty()) {
      whyMissing = what_ + " \"" + name_ + "\" " + missing_ + "; Feedwell tries again every second";
    }
    return nullptr;
  }

  // Under the lock. Keeps make(name), built under a private name and then named; when another
  // user holds the name (or took it meanwhile), the private object in its place. What this user
  // holds under the name is removed first when freeName is set. Throws, keeping nothing, when the
  // object cannot be built or named.
  template <typename MakeFunction>
  bool MakeKept(const MakeFunction& make, bool freeName) {
    const std::string built = PrivateObjectName(name_);
    std::shared_ptr<Object> made = make(built);
    if (named_) {
      if (freeName) FreeTheName();
      try {
        NameBuiltObject(built, name_);
        Keep(std::move(made), true);
        return true;
      } catch (const boost::interprocess::interprocess_exception&) {
        if (HolderOfName(name_) != NameHolder::AnotherUser) throw;
      }
      named_ = false;
      ReportNameHeldByAnotherUser(name_, what_, consequence_);
    }
    boost::interprocess::shared_memory_object::remove(built.c_str());
    Keep(std::move(made), true);
    return false;
  }

  // Under the lock: the kept object's successor in its place, for why, and the kept one as told;
  // when the successor cannot be made, the kept one stays in use, and is tried again once a second
  // (unless it is dropped: the object is then missing).
  void ReplaceKept(const std::string& why, RecoveryRule::Old old) {
    const std::shared_ptr<Object> stuck = kept_;
    const bool whole = old == RecoveryRule::Old::KeptBeside;
    const std::string loss = stuck->Loss(whole);
    const auto now = std::chrono::steady_clock::now();
    const bool wasPending = pending_.has_value();
    try {
      MakeKept([&stuck](const std::string& name) { return std::static_pointer_cast<Object>(stuck->MadeAnew(name)); },
               true);
    } catch (const boost::interprocess::interprocess_exception& error) {
      kept_ = stuck;
      const std::string reason = std::string("could not be made anew: ") + error.what();
      if (old == RecoveryRule::Old::Dropped) {
        kept_.reset();
        pending_.reset();
        // The damaged object is no host's to meet.
        FreeTheName();
        NoteMissing(why + loss + ", and it ", reason);
        return;
      }
      nextTry_ = now + kTryInterval;
      if (wasPending) {
        notices_.StillMissing();
      } else {
        notices_.Missing(what_ + " \"" + name_ + "\" " + why + "; it " + reason +
                             ", so Feedwell goes on using it as it is, and tries again every second.",
                         now);
      }
      pending_ = Pending{why, old};
      return;
    }
    pending_.reset();
    if (whole) KeepReplaced(stuck);
    if (wasPending) {
      notices_.MadeAtLast(now);
    } else {
      notices_.MadeAnew(why, loss, now);
    }
  }

  // Under the lock: the object made (or found under the name, when !made) is the kept one, under
  // the lease keeper's looks.
  void Keep(std::shared_ptr<Object> object, bool made) {
    kept_ = std::move(object);
    LeaseKeeper::OfThisProcess().Keep(
        kept_, [this](RecoverableObject& object) { return LookAlone(object) != Repair::HeldHere; },
        [this](RecoverableObject& object, const HoldWords& seen, const std::string& judged) {
          PutRightGone(object, seen, judged);
        },
        made);
  }

  // Puts right in place the hold seen, which the lease keeper found that nobody goes on with while
  // other processes have the object open, and logs it.
  void PutRightGone(RecoverableObject& object, const HoldWords& seen, const std::string& judged) {
    OutOfBounds bad;
    RepairNote note;
    if (object.RepairHoldsOfGone(seen, judged, bad, note) == Repair::PutRight) NotePutRight(object, note);
  }

  // Under the lock. What the name leads to is a stale object, or one that another process of this
  // user put in its place; neither is kept, and the name is needed for the new one.
  void FreeTheName() {
    if (named_ && HolderOfName(name_) == NameHolder::ThisUser) {
      boost::interprocess::shared_memory_object::remove(name_.c_str());
    }
  }

  // Under the lock: nothing is kept since the object could not be made (reason); lost says how it
  // was lost, when it was.
  void NoteMissing(const std::string& lost, const std::string& reason) {
    missing_ = reason;
    const auto now = std::chrono::steady_clock::now();
    nextTry_ = now + kTryInterval;
    notices_.Missing(what_ + " \"" + name_ + "\" " + lost + missing_ +
                         ". Feedwell tries again every second; until it succeeds, " + consequence_ +
                         " Requests to Feedwell's web interface that need it are answered 503 meanwhile.",
                     now);
  }

  // Under the lock: one more try at a missing object, or at the successor of one kept in use, at
  // most once a second.
  void TryAgainWhenDue() {
    const auto now = std::chrono::steady_clock::now();
    if (kept_ && pending_ && now >= nextTry_) {
      const Pending pending = *pending_;
      ReplaceKept(pending.why, pending.old);
      return;
    }
    if (kept_ || missing_.empty()) return;
    if (now < nextTry_) return;
    nextTry_ = now + kTryInterval;
    try {
      MakeKept(make_, true);
    } catch (const boost::interprocess::interprocess_exception& error) {
      missing_ = std::string("could not be made anew: ") + error.what();
      notices_.StillMissing();
      return;
    }
    missing_.clear();
    notices_.MadeAtLast(now);
  }

  // True at most once a tenth of a second, so that the frequent calls rarely look.
  bool DueForCheck() {
    const std::int64_t now = CoarseNanoseconds();
    std::int64_t last = lastCheck_.load(std::memory_order_relaxed);
    return now - last >= Nanoseconds(kCheckInterval) &&
           lastCheck_.compare_exchange_strong(last, now, std::memory_order_relaxed);
  }

  static constexpr std::chrono::milliseconds kCheckInterval{100};
  static constexpr std::chrono::seconds kTryInterval{1};
  // How often what the rule put right is logged.
  static constexpr std::chrono::minutes kTellAgainAfter{1};

  std::atomic<std::int64_t> lastCheck_{0};
  const std::string what_;
  const std::string consequence_;
  std::mutex mutex_;
  std::string name_;
  bool named_ = true;
  std::shared_ptr<Object> kept_;
  Maker make_;
  // Why the object is missing ("could not be made anew: File exists"); empty while it is kept or
  // was never made.
  std::string missing_;
  // The kept object's successor could not be made: why it is to be made anew, and what becomes of
  // the kept one then.
  struct Pending {
    std::string why;
    RecoveryRule::Old old;
  };
  std::optional<Pending> pending_;
  // The next try at a missing object, or at a pending successor.
  std::chrono::steady_clock::time_point nextTry_;
  ReplacementNotices notices_;
  std::optional<std::chrono::steady_clock::time_point> toldPutRightAt_;
  int putRightUntold_ = 0;
  std::vector<std::shared_ptr<Object>> replaced_;
  std::atomic<std::size_t> replacedCount_{0};
  std::chrono::steady_clock::time_point nextReplacedLook_;
};
