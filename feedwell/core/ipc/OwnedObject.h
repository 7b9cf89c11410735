#pragma once
// A named interprocess object as the process that made it holds it: opened once and kept until
// its name is removed, so that the frequent calls do not open and map it afresh.
//
// Other processes of the same user may change it under its owner. Every use first looks at its
// size; at most every tenth of a second (and at every Verify, which the poll calls) it also looks
// whether its name still leads to it. An object changed in size, removed or replaced is made anew
// under its name, logged once and told the user (InterprocessNotices). An object cut short between
// that look and the access faults the access, which the objects' uses guard (MappingFaultGuard):
// they make it anew as on a change of size.
//
// When another user of the computer holds the name, the process makes a private object in its
// place: its name is removed at once, so only this process reaches it. Feedwell's own HTTP API
// then goes on working, while other programs cannot reach Feedwell; the user is told.
//
// Object provides: int Descriptor() const (of the object's file); bool SizeChanged(long long size)
// const, given the file's size now (-1 when it cannot be told);
// std::shared_ptr<Object> MadeAnew(const std::string& name) const, its successor made under the
// name (failing when the name exists); std::string Loss() const, what making it anew loses
// (" and its 2 waiting messages were dropped"), empty when nothing.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include <sys/stat.h>

#include <boost/interprocess/exceptions.hpp>
#include <boost/interprocess/shared_memory_object.hpp>

#include "feedwell/core/ipc/NamedObjectFile.h"

// Why an object whose size another program changed (or that was cut short under a use) is made anew.
constexpr const char* kChangedInSize = "was changed in size by another program";

// Logs and posts, for the window, that another user holds the name of the object (the queue or
// the shared machine state, as what says).
void ReportNameHeldByAnotherUser(const std::string& name, const std::string& what, const std::string& consequence);
// Logs once and posts, for the window, that the object was made anew, and why.
void ReportMadeAnew(const std::string& name, const std::string& what, const std::string& why, const std::string& loss);

template <typename Object>
class OwnedObject {
 public:
  // what names the object for the user ("The message queue"); consequence says what its loss
  // to another user costs.
  OwnedObject(std::string what, std::string consequence)
      : what_(std::move(what)), consequence_(std::move(consequence)) {}

  // Makes the object under the name (make(name) must create it, failing when it exists) and
  // keeps it. True when it carries the name; false when another user holds the name and a private
  // object is kept in its place. Throws what make throws otherwise.
  template <typename Maker>
  bool Make(const std::string& name, const Maker& make) {
    std::lock_guard<std::mutex> lock(mutex_);
    name_ = name;
    named_ = true;
    kept_.reset();
    return MakeKept(make);
  }

  // The kept object, checked as above (and made anew when it was changed); empty when this
  // process made none. Throws the library's exception when making it anew fails.
  std::shared_ptr<Object> Kept() { return Checked(DueForCheck()); }
  // The check now, the name included; it counts as the next due one. Throws as Kept.
  void Verify() {
    lastCheck_.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    Checked(true);
  }

  // Makes the object anew in place of stuck, under its name when this process holds that, else
  // privately, and reports why; nothing when stuck is no longer the kept object (another thread
  // replaced it already). True when this call replaced it. Throws what making it throws, and
  // then keeps nothing.
  bool Remake(const std::shared_ptr<Object>& stuck, const std::string& why) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (kept_ != stuck) return false;
    kept_.reset();
    // What the name leads to is the stale object, or one that another process of this user put
    // in its place; neither is kept.
    if (named_ && HolderOfName(name_) == NameHolder::ThisUser) {
      boost::interprocess::shared_memory_object::remove(name_.c_str());
    }
    const std::string loss = stuck->Loss();
    MakeKept([&stuck](const std::string& name) { return stuck->MadeAnew(name); });
    ReportMadeAnew(name_, what_, why, loss);
    return true;
  }

  // Drops the kept object when it was made under the name (or in its place).
  void Forget(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (name == name_) kept_.reset();
  }

 private:
  std::shared_ptr<Object> Checked(bool lookAtName) {
    std::shared_ptr<Object> kept;
    std::string name;
    bool named = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      kept = kept_;
      named = named_ && lookAtName;
      if (named) name = name_;
    }
    if (!kept) return kept;
    const char* why = nullptr;
    // One look at the file serves the size and the name.
    struct stat open {};
    if (::fstat(kept->Descriptor(), &open) != 0 || kept->SizeChanged(open.st_size)) {
      why = kChangedInSize;
    } else if (named && !NameLeadsTo(name, open)) {
      // Who holds the name is asked only once it no longer leads to the object, so that the poll's
      // look is one fstat and one lstat.
      why = HolderOfName(name) == NameHolder::Nobody ? "was removed by another program"
                                                      : "was replaced by another program";
    }
    if (why == nullptr) return kept;
    Remake(kept, why);
    std::lock_guard<std::mutex> lock(mutex_);
    return kept_;
  }

  // Under the lock. Keeps make(name), or when another user holds the name (or took it meanwhile),
  // a private object in its place.
  template <typename Maker>
  bool MakeKept(const Maker& make) {
    if (named_) {
      try {
        kept_ = make(name_);
        return true;
      } catch (const boost::interprocess::interprocess_exception&) {
        if (HolderOfName(name_) != NameHolder::AnotherUser) throw;
      }
      named_ = false;
      ReportNameHeldByAnotherUser(name_, what_, consequence_);
    }
    const std::string privateName = PrivateObjectName(name_);
    kept_ = make(privateName);
    boost::interprocess::shared_memory_object::remove(privateName.c_str());
    return false;
  }

  // True at most once a tenth of a second, so that the frequent calls rarely look.
  bool DueForCheck() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    auto last = lastCheck_.load(std::memory_order_relaxed);
    const auto interval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(kCheckInterval).count();
    return now - last >= interval && lastCheck_.compare_exchange_strong(last, now, std::memory_order_relaxed);
  }

  static constexpr std::chrono::milliseconds kCheckInterval{100};

  std::atomic<std::chrono::steady_clock::rep> lastCheck_{0};
  const std::string what_;
  const std::string consequence_;
  std::mutex mutex_;
  std::string name_;
  bool named_ = true;
  std::shared_ptr<Object> kept_;
};
