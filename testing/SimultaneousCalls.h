#pragma once
// Runs one function on two threads that are released at the same moment, to provoke races.

#include <atomic>
#include <thread>
#include <utility>

// Answers the two results, in no particular order.
template <typename Function>
auto CallFromTwoThreadsAtOnce(Function function) {
  using Result = decltype(function());
  std::atomic<int> ready{0};
  Result first{}, second{};
  auto call = [&](Result& out) {
    ++ready;
    while (ready < 2) {
    }
    out = function();
  };
  std::thread a(call, std::ref(first));
  std::thread b(call, std::ref(second));
  a.join();
  b.join();
  return std::make_pair(first, second);
}
