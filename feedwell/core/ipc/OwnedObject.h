#pragma once
// A named interprocess object as the process that made it holds it: opened once and kept until
// its name is removed, so that the frequent calls do not open and map it afresh. RemoveSharedObject
// drops it at once; a removal by another process shows within a tenth of a second, through
// Object::Removed().

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include <boost/interprocess/shared_memory_object.hpp>

// Whether the name of the object behind this handle was removed (its link count is zero).
bool NameRemoved(const boost::interprocess::shared_memory_object& object);

template <typename Object>
class OwnedObject {
 public:
  void Keep(const std::string& name, std::shared_ptr<Object> object) {
    std::lock_guard<std::mutex> lock(mutex_);
    name_ = name;
    kept_ = std::move(object);
  }

  // The kept object; empty when this process did not make one, or its name was removed.
  std::shared_ptr<Object> Kept() {
    std::shared_ptr<Object> kept;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      kept = kept_;
    }
    if (!kept || !DueForCheck() || !kept->Removed()) return kept;
    std::lock_guard<std::mutex> lock(mutex_);
    if (kept_ == kept) kept_.reset();
    return nullptr;
  }

  // Drops the kept object when it was made under the name.
  void Forget(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (name == name_) kept_.reset();
  }

  // Keeps what make() returns in place of stuck, unless stuck is no longer the kept object
  // (another thread replaced it already). True when this call replaced it.
  template <typename Make>
  bool Replace(const std::shared_ptr<Object>& stuck, const Make& make) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (kept_ != stuck) return false;
    kept_ = make();
    return true;
  }

 private:
  // True at most once a tenth of a second, so that the frequent calls rarely look.
  bool DueForCheck() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    auto last = lastCheck_.load(std::memory_order_relaxed);
    const auto interval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(kCheckInterval).count();
    return now - last >= interval && lastCheck_.compare_exchange_strong(last, now, std::memory_order_relaxed);
  }

  static constexpr std::chrono::milliseconds kCheckInterval{100};

  std::atomic<std::chrono::steady_clock::rep> lastCheck_{0};
  std::mutex mutex_;
  std::string name_;
  std::shared_ptr<Object> kept_;
};
