#pragma once
// A bound that a test waits for, allowed for the build it runs in: the thread-checked build runs
// the code several times slower (TEST_SLOWDOWN, which add_project_test gives every test program
// and by which it also scales the program's time limit). Only the tests' own bounds grow: a limit
// that the program states is never scaled.

#include <chrono>

#ifndef TEST_SLOWDOWN
#error "TEST_SLOWDOWN is defined for the programs that add_project_test makes"
#endif

// What a step takes at most in a plain build, allowed for this one.
template <typename Rep, typename Period>
constexpr std::chrono::duration<Rep, Period> ForThisBuild(std::chrono::duration<Rep, Period> plain) {
  return plain * TEST_SLOWDOWN;
}
