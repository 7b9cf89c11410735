#pragma once
// A bound that a test waits for, allowed for the build it runs in: the thread-checked build runs
// the code several times slower (TEST_SLOWDOWN, which add_project_test gives every test program
// and by which it also scales the program's time limit). Only the tests' own bounds grow: a limit
// that the program states is never scaled.
//
// A bound is what a step may take on a busy machine (the whole suite at twice as many jobs as
// cores, beside other work), not what it takes on a quiet one: a wait ends as soon as its
// condition holds, so only a failing test ever waits the whole bound.

#include <chrono>
#include <thread>

#ifndef TEST_SLOWDOWN
#error "TEST_SLOWDOWN is defined for the programs that add_project_test makes"
#endif

// What a step takes at most in a plain build, allowed for this one.
template <typename Rep, typename Period>
constexpr std::chrono::duration<Rep, Period> ForThisBuild(std::chrono::duration<Rep, Period> plain) {
  return plain * TEST_SLOWDOWN;
}

// Looks at the condition every step until it holds (true) or the bound, allowed for this build,
// has passed (false); it is looked at once more at the end.
template <typename Condition, typename Rep, typename Period>
bool WaitUntil(const Condition& condition, std::chrono::duration<Rep, Period> plainBound,
               std::chrono::milliseconds step = std::chrono::milliseconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + ForThisBuild(plainBound);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return condition();
    std::this_thread::sleep_for(step);
  }
  return true;
}
