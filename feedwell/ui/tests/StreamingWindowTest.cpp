// The main window over the real Grbl 1.1 controller and the Grbl fake on a pseudo-terminal, while a
// large job streams at the pseudo-terminal's full speed: the window stays live.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/textctrl.h>

#include "feedwell/ui/tests/MainWindowFixture.h"
#include "feedwell/ui/wxConsoleDialog.h"
#include "testing/GrblFake.h"
#include "testing/wx/WxTestHelpers.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// What the user waits at most for "ABORT!" or a real-time command; the instrumented builds run
// several times slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kResponseMs = 300.0;
#else
constexpr double kResponseMs = 100.0;
#endif

class StreamingWindowTest : public GrblFakeWindowTest {
 protected:
  // Runs a job of many short lines and returns once it streams and the machine reports it runs.
  void StartLongJob(int lines) {
    std::string job;
    for (int i = 0; i < lines; ++i) job += "G1 X" + std::to_string(i % 100) + " Y" + std::to_string(i % 37) + "\n";
    app_->AddToolpath("long.nc", job);
    ASSERT_TRUE(app_->RunCurrentToolpath());
    // The fake runs each line at once; a machine with a job in its planner reports Run.
    grbl_.SetMoving(true);
    ASSERT_TRUE(PumpUntil([&] { return grbl_.LineCount() > 5000 && frame_->m_abortButton->IsEnabled(); }, 60s));
  }

  // The milliseconds from input that the X server holds to the condition, such as the fake
  // machine's having seen what the input made.
  template <typename Condition>
  double MillisecondsUntil(Condition condition) {
    const Clock::time_point start = Clock::now();
    EXPECT_TRUE(PumpUntil(condition, 10s));
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
};

TEST_F(StreamingWindowTest, AbortAndTheConsolesRealtimeCommandsActWithinATenthOfASecondWhileTheConsoleIsOpen) {
  ASSERT_TRUE(PumpUntil([&] { return Ready(); }, 30s));
  frame_->Menu("Console");
  wxConsoleDialog* console = frame_->ConsoleWindow;
  ASSERT_TRUE(console);
  SettleWindow(console);
  StartLongJob(100000);
  wxTextCtrl* entry = nullptr;
  for (wxWindow* child : console->GetChildren())
    if (child->IsKindOf(wxCLASSINFO(wxTextCtrl))) entry = static_cast<wxTextCtrl*>(child);
  ASSERT_TRUE(entry);

  // "!" typed into the console and sent with Enter holds the machine.
  ASSERT_TRUE(SendClick(entry));
  ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == entry; }));
  ASSERT_TRUE(SendText("!"));
  ASSERT_TRUE(PumpUntil([&] { return entry->GetValue() == "!"; }));
  ASSERT_TRUE(SendKeys("Return"));
  EXPECT_LE(MillisecondsUntil([&] { return grbl_.RealtimeBytes().find('!') != std::string::npos; }), kResponseMs);

  // "~" resumes it; the job streams on.
  ASSERT_TRUE(SendText("~"));
  ASSERT_TRUE(PumpUntil([&] { return entry->GetValue() == "~"; }));
  ASSERT_TRUE(SendKeys("Return"));
  const size_t resumedAt = grbl_.LineCount();
  ASSERT_TRUE(PumpUntil([&] { return grbl_.LineCount() > resumedAt + 5000; }, 60s)) << "resumed";

  // A click on "ABORT!" resets the machine.
  ASSERT_TRUE(SendClick(frame_->m_abortButton));
  EXPECT_LE(MillisecondsUntil([&] { return !grbl_.ResetsAtLine().empty(); }), kResponseMs);
  EXPECT_LT(grbl_.ResetsAtLine().front(), 100000u) << "in the middle of the job";
}

}  // namespace
