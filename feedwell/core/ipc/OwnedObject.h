#pragma once
// A named interprocess object as the process that made it holds it: opened once and kept until
// its name is removed (RemoveSharedObject), so that the frequent calls do not open and map it
// afresh.

#include <memory>
#include <mutex>
#include <string>
#include <utility>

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
    std::lock_guard<std::mutex> lock(mutex_);
    return kept_;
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
  std::mutex mutex_;
  std::string name_;
  std::shared_ptr<Object> kept_;
};
