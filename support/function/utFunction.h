#pragma once
// Small call wrappers. utFunction<void> is the interface of a call that takes and returns nothing;
// utDeferredFunction<void> holds such a call for later; utStackFunction<> is a scope guard that
// runs its call when it is destroyed. Guards in one scope run in the reverse order of their
// declaration, whether the scope is left normally or by an exception.
//
//   utStackFunction<> closePrinter([&] { ClosePrinter(handle); });

#include <functional>
#include <utility>

template <typename Result>
class utFunction;

template <>
class utFunction<void> {
 public:
  virtual ~utFunction() = default;
  virtual void Invoke() = 0;
};

template <typename Result, typename... Arguments>
class utDeferredFunction;

template <>
class utDeferredFunction<void> : public utFunction<void> {
 public:
  explicit utDeferredFunction(std::function<void()> function) : function_(std::move(function)) {}

  // Runs the held call; std::bad_function_call when there is none. May run any number of times.
  void Invoke() override { function_(); }
  explicit operator bool() const noexcept { return static_cast<bool>(function_); }

 private:
  std::function<void()> function_;
};

template <typename... Arguments>
class utStackFunction;

template <>
class utStackFunction<> : public utFunction<void> {
 public:
  explicit utStackFunction(std::function<void()> function) : deferred_(std::move(function)) {}
  // Runs the held call once, when there is one. A call that throws is caught here and logged
  // (category "ScopeGuard"), so that no exception leaves the destructor.
  ~utStackFunction() override;

  utStackFunction(const utStackFunction&) = delete;
  utStackFunction& operator=(const utStackFunction&) = delete;

  // Runs the guarded call now; the guard stays armed and runs it again when destroyed.
  void Invoke() override { deferred_.Invoke(); }

 private:
  utDeferredFunction<void> deferred_;
};
