#pragma once
// Steps of Feedwell's own lines against a board fake that keeps its modal state: after each the
// board's axes stand where it asked for, in millimetres, and its modes are as they were before.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

struct OwnLineStep {
  const char* name;
  std::function<void()> action;
  // Where the axes stand after it, in millimetres.
  std::array<double, 3> machine;
};

// settled: true once the board has run everything sent so far.
template <typename Board>
void RunOwnLineSteps(const std::vector<OwnLineStep>& steps, const std::function<bool()>& settled, const Board& board) {
  const std::string before = board.ModalState();
  for (const OwnLineStep& step : steps) {
    SCOPED_TRACE(step.name);
    step.action();
    ASSERT_TRUE(settled());
    const std::array<double, 3> machine = board.MachinePosition();
    for (size_t axis = 0; axis < 3; ++axis) EXPECT_NEAR(machine[axis], step.machine[axis], 1e-9) << axis;
    EXPECT_EQ(board.ModalState(), before);
  }
}
