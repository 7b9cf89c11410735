#pragma once
// A named interprocess object as the process that made it holds it: opened once and kept while
// its name still leads to it, so that the frequent calls do not open and map it afresh.
// Object::Removed() tells when the name no longer leads to the kept object.

#include <memory>
#include <mutex>
#include <utility>

template <typename Object>
class OwnedObject {
 public:
  void Keep(std::shared_ptr<Object> object) {
    std::lock_guard<std::mutex> lock(mutex_);
    kept_ = std::move(object);
  }

  // The kept object while it still bears the name; else empty (this process did not make it, or
  // its name was removed).
  std::shared_ptr<Object> Kept() {
    std::shared_ptr<Object> kept;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      kept = kept_;
    }
    if (!kept || !kept->Removed()) return kept;
    std::lock_guard<std::mutex> lock(mutex_);
    if (kept_ == kept) kept_.reset();
    return nullptr;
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
  std::mutex mutex_;
  std::shared_ptr<Object> kept_;
};
