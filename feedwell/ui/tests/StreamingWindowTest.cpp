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

// So many lines that the job outlasts the test's typing and clicks on a loaded computer: the lines
// stream at much the same pace however busy it is, while typed input, which goes through the X
// server, is slowed many times over (a tenth as many lines ended before the hold was typed).
constexpr int kJobLines = 1000000;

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

  // Waits for the condition, such as the fake machine's having seen what the input made, and
  // records how long it took from input that the X server holds. How fast it acts is the console
  // benchmark's concern; here only that it acts ahead of the job.
  template <typename Condition>
  void WaitAndRecord(const char* what, Condition condition) {
    const Clock::time_point start = Clock::now();
    EXPECT_TRUE(PumpUntil(condition, 30s)) << what;
    const auto taken = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    RecordProperty(what, std::to_string(taken.count()) + " ms");
  }
};

TEST_F(StreamingWindowTest, AbortAndTheConsolesRealtimeCommandsActAheadOfTheJobWhileTheConsoleIsOpen) {
  ASSERT_TRUE(PumpUntil([&] { return Ready(); }, 30s));
  frame_->Menu("Console");
  wxConsoleDialog* console = frame_->ConsoleWindow;
  ASSERT_TRUE(console);
  SettleWindow(console);
  StartLongJob(kJobLines);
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
  WaitAndRecord("hold", [&] { return grbl_.RealtimeBytes().find('!') != std::string::npos; });
  const size_t hold = grbl_.RealtimeBytes().find('!');
  ASSERT_NE(hold, std::string::npos);
  EXPECT_LT(grbl_.RealtimeBytesAtLine().at(hold), size_t{kJobLines}) << "ahead of the job's lines";

  // "~" resumes it; the job streams on.
  ASSERT_TRUE(SendText("~"));
  ASSERT_TRUE(PumpUntil([&] { return entry->GetValue() == "~"; }));
  ASSERT_TRUE(SendKeys("Return"));
  const size_t resumedAt = grbl_.LineCount();
  ASSERT_TRUE(PumpUntil([&] { return grbl_.LineCount() > resumedAt + 5000; }, 60s)) << "resumed";

  // A click on "ABORT!" resets the machine.
  ASSERT_TRUE(SendClick(frame_->m_abortButton));
  WaitAndRecord("reset", [&] { return !grbl_.ResetsAtLine().empty(); });
  ASSERT_FALSE(grbl_.ResetsAtLine().empty());
  EXPECT_LT(grbl_.ResetsAtLine().front(), size_t{kJobLines}) << "in the middle of the job";
}

}  // namespace
