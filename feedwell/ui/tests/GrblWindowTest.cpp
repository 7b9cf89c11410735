// The main window over the real Grbl 1.1 controller and the Grbl fake on a pseudo-terminal: what the
// window says about the machine, its jobs and its boxes.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/filefn.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "feedwell/core/logging/Logging.h"
#include "feedwell/ui/tests/MainWindowFixture.h"
#include "feedwell/ui/wxConsoleDialog.h"
#include "testing/FreshLogging.h"
#include "testing/GrblFake.h"
#include "testing/Slowdown.h"
#include "testing/wx/WxTestHelpers.h"

namespace {

using namespace std::chrono_literals;

class GrblWindowTest : public GrblFakeWindowTest {
 protected:
  GrblWindowTest() { EXPECT_TRUE(PumpUntil([&] { return Ready(); }, 30s)) << "the machine is connected and idle"; }

  bool Running() const { return app_->GetController()->IsRunningToolpath(); }
  std::string Status() const { return frame_->m_statusLabel->GetLabel().utf8_string(); }
  std::string JobLabel() const { return frame_->m_toolpathLabel->GetLabel().utf8_string(); }
  std::string Title() const { return frame_->GetTitle().utf8_string(); }
  std::string Remaining() const { return frame_->m_remainingValue->GetLabel().utf8_string(); }
  static std::string Label(wxWindow* text) { return text->GetLabel().utf8_string(); }
  // Every control that the board's homing setting shows is shown and can be used.
  bool HomingOffered() const {
    return frame_->m_homingButton->IsShown() && frame_->m_homingButton->IsEnabled() &&
           frame_->m_resetDefaultOriginButton->IsShown() && frame_->m_resetDefaultOriginButton->IsEnabled();
  }

  // A job of short lines that the machine takes its time with.
  static std::string Job(int lines) {
    std::string job;
    for (int i = 0; i < lines; ++i) job += "G1 X" + std::to_string(i % 100) + " F100\n";
    return job;
  }

  wxConsoleDialog* OpenConsole() {
    frame_->Menu("Console");
    SettleWindow(frame_->ConsoleWindow);
    return frame_->ConsoleWindow;
  }
};

// Answers the box titled "Feedwell" with Return once it shows, and notes the window on top then.
class NotesTheTopWindow : public wxModalDialogHook {
 public:
  NotesTheTopWindow() { Register(); }
  ~NotesTheTopWindow() override { Unregister(); }
  bool Answered() const { return noted_.valid() && noted_.wait_for(0s) == std::future_status::ready; }
  std::string TopWhenShown() { return noted_.valid() ? noted_.get() : "no box"; }

 protected:
  int Enter(wxDialog* dialog) override {
    if (dialog->GetTitle() != "Feedwell") return wxID_NONE;
    noted_ = std::async(std::launch::async, [] {
      if (!WaitForWindow("Feedwell")) return std::string("not shown");
      // The window manager stacks the box once it manages it.
      std::string top = "none";
      WaitUntil(
          [&] {
            const std::vector<std::string> titles = StackedWindowTitles();
            if (!titles.empty()) top = titles.back();
            return top == "Feedwell";
          },
          5s, 50ms);
      EXPECT_TRUE(SendKeysTo("Feedwell", "Return"));
      return top;
    });
    return wxID_NONE;
  }
  void Exit(wxDialog*) override {}

 private:
  std::future<std::string> noted_;
};

// A limit stops the machine until it is reset; after the reset it waits for homing or "$X". The
// status line says each, and the limit until the alarm is cleared; ABORT! resets the board once.
TEST_F(GrblWindowTest, ALimitAlarmSaysWhatTheMachineWaitsForAndAbortResetsItOnce) {
  grbl_.RaiseAlarm();
  ASSERT_TRUE(PumpUntil([&] { return Status() == "Alarm: Hard limit; press ABORT! to reset the machine"; }))
      << Status();
  EXPECT_EQ(wxColour(255, 0, 0), frame_->m_statusLabel->GetForegroundColour());
  SettleWindow(frame_);
  for (const std::string& problem : FindLayoutProblems(frame_)) ADD_FAILURE() << problem;
  ASSERT_TRUE(frame_->m_abortButton->IsEnabled());
  frame_->Click(frame_->m_abortButton);
  ASSERT_TRUE(PumpUntil([&] { return Status() == "Alarm: Hard limit; home the machine or send $X to unlock it"; }))
      << Status();
  PumpFor(500ms);
  EXPECT_EQ("Alarm: Hard limit; home the machine or send $X to unlock it", Status()) << "the alarm stays shown";
  SettleWindow(frame_);
  for (const std::string& problem : FindLayoutProblems(frame_)) ADD_FAILURE() << problem;
  EXPECT_EQ(1u, grbl_.ResetsAtLine().size());
  EXPECT_EQ(1, grbl_.Opens()) << "the port was not opened again";
  app_->SendCommand("$X");
  EXPECT_TRUE(PumpUntil([&] { return Status() == "Ready"; })) << Status();
}

// A sleeping Grbl 1.1 shows that it sleeps and that ABORT! wakes it; ABORT! does, and the machine
// wakes in Alarm, as the firmware starts after a sleep.
TEST_F(GrblWindowTest, ASleepingMachineShowsThatAbortWakesIt) {
  app_->SendCommand("$SLP");
  ASSERT_TRUE(PumpUntil([&] { return Status() == "Sleeping: press ABORT! to wake it"; })) << Status();
  EXPECT_FALSE(frame_->m_cutButton->IsEnabled());
  ASSERT_TRUE(frame_->m_abortButton->IsEnabled());
  frame_->Click(frame_->m_abortButton);
  EXPECT_TRUE(PumpUntil([&] { return Status() == "Alarm: home the machine or send $X to unlock it"; })) << Status();
  EXPECT_EQ(1u, grbl_.ResetsAtLine().size());
}

// While a job runs, the status line never says that the machine is ready for one, also while it
// dwells and reports Idle.
TEST_F(GrblWindowTest, WhileAJobDwellsTheMachineIsNotShownReady) {
  app_->AddToolpath("/jobs/dwell.nc", "G1 X1 F100\nG4 P1.5\nG1 X2\n");
  ASSERT_TRUE(app_->RunCurrentToolpath());
  std::set<std::string> shown;
  bool idleSeen = false;
  bool blueSeen = false;
  ASSERT_TRUE(PumpUntil([&] {
    if (!Running()) return true;
    shown.insert(Status());
    idleSeen = idleSeen || app_->GetController()->GetMachineState().State == MachineStateKind::Idle;
    blueSeen = blueSeen || frame_->m_statusLabel->GetForegroundColour() == wxColour(0, 0, 255);
    return false;
  }, 20s));
  EXPECT_TRUE(idleSeen) << "the machine reported Idle during the dwell";
  EXPECT_EQ(0u, shown.count("Ready"));
  EXPECT_FALSE(blueSeen) << "shown in the colour of a machine ready for a job";
  EXPECT_EQ(1u, shown.count("Job running"));
  EXPECT_TRUE(PumpUntil([&] { return Status() == "Ready"; })) << "once the job has ended";
}

// Closing the window during a job asks first, saying what quitting does; going on stops the job
// and the machine as "Stop the job" does: held, reset once at rest, keeping its position, and
// then the window closes.
TEST_F(GrblWindowTest, ClosingDuringAJobStopsTheMachineAsStopTheJobDoesAndThenQuits) {
  grbl_.SetMotionTime(10s);
  grbl_.SetHoldTime(400ms);
  app_->AddToolpath("/jobs/long.nc", "G1 X50 F100\nG1 X60\n");
  ASSERT_TRUE(app_->RunCurrentToolpath());
  ASSERT_TRUE(PumpUntil([&] { return grbl_.InMotion() && Status() == "Run"; })) << Status();
  wxString text;
  wxTEST_DIALOG(frame_->Close(), ReadsTheMessage(&text, wxID_YES));
  EXPECT_EQ(
      "A job is running. Quitting stops the job and the machine as \"Stop the job\" does (a Grbl machine is held, and "
      "reset once it has come to rest, which keeps its position), and then Feedwell quits. Stop the job and quit?",
      text);
  EXPECT_FALSE(FrameClosed()) << "closed while the machine moved";
  EXPECT_TRUE(app_->IsStopping());
  const bool closed = PumpUntil([&] { return FrameClosed(); }, 20s);
  if (closed) frame_ = nullptr;
  ASSERT_TRUE(closed);
  // The reset went out before the window closed; the board takes it a moment later.
  ASSERT_TRUE(grbl_.WaitUntil([&] { return !grbl_.ResetsAtLine().empty(); }));
  EXPECT_EQ(1u, grbl_.ResetsAtLine().size());
  EXPECT_EQ(0, grbl_.ResetsInMotion()) << "reset while the hold still slowed it down";
  const std::string bytes = grbl_.RealtimeBytes();
  EXPECT_LT(bytes.find('!'), bytes.find('\x18')) << "the hold, then the reset";
}

// The close question asked during a dwell gives way, once the job has ended, to one that says so:
// quitting then stops nothing.
TEST_F(GrblWindowTest, TheCloseQuestionOfADwellingJobGivesWayOnceTheJobHasEnded) {
  app_->AddToolpath("/jobs/dwell.nc", "G1 X1 F100\nG4 P2\nG1 X2\n");
  ASSERT_TRUE(app_->RunCurrentToolpath());
  ASSERT_TRUE(PumpUntil([&] {
    const std::vector<std::string> lines = grbl_.Lines();
    return Running() && std::find(lines.begin(), lines.end(), "G4 P2") != lines.end() &&
           app_->GetController()->GetMachineState().State == MachineStateKind::Idle;
  })) << "the machine dwells";
  unexpected_.allowed.push_back("Feedwell");
  const std::string ended = "The job has ended. Quit Feedwell?";
  ActsInBoxes boxes("Feedwell", [] {}, [&](const wxString& text) { return text == ended ? wxID_YES : wxID_NONE; });
  frame_->Close();
  EXPECT_EQ(0, boxes.LeftOpen()) << "the question about the job stayed open";
  ASSERT_EQ(2u, boxes.Texts().size());
  EXPECT_EQ(0u, boxes.Texts()[0].find("A job is running.")) << boxes.Texts()[0];
  EXPECT_EQ(ended, boxes.Texts()[1]);
  const bool closed = PumpUntil([&] { return FrameClosed(); });
  if (closed) frame_ = nullptr;
  EXPECT_TRUE(closed);
  EXPECT_EQ(std::string::npos, grbl_.RealtimeBytes().find('!')) << "held";
  EXPECT_TRUE(grbl_.ResetsAtLine().empty()) << "reset";
}

// An idle machine that has not answered for 10 seconds takes no job until it is heard again:
// "Cut Now!" follows its answer.
TEST_F(GrblWindowTest, CutNowFollowsTheAnswerOfTheMachine) {
  app_->AddToolpath("/jobs/part.nc", "G0 X1\n");
  ASSERT_TRUE(PumpUntil([&] { return frame_->m_cutButton->IsEnabled(); }));
  grbl_.SetSilent(true);
  ASSERT_TRUE(PumpUntil([&] { return Status().rfind("No answer from the machine on ", 0) == 0; }, 30s)) << Status();
  EXPECT_FALSE(frame_->m_cutButton->IsEnabled());
  grbl_.SetSilent(false);
  EXPECT_TRUE(PumpUntil([&] { return Status() == "Ready" && frame_->m_cutButton->IsEnabled(); }, 30s)) << Status();
}

// Reset Default Origin sets all three axes: one box says so.
TEST_F(GrblWindowTest, ResetDefaultOriginOpensOneBoxThatNamesXYAndZ) {
  wxString text;
  wxTEST_DIALOG(frame_->Click(frame_->m_resetDefaultOriginButton); PumpUntil([&] { return !text.empty(); }, 10s);
                PumpFor(300ms), ReadsTheMessage(&text));
  EXPECT_EQ("The X, Y and Z origins have been set.", text.utf8_string());
}

// The window names the job that runs while it runs, and after a refused load the job that "Cut
// Now!" runs.
TEST_F(GrblWindowTest, TheWindowNamesTheRunningJobAndAfterARefusedLoadTheOneCutNowRuns) {
  grbl_.SetLineTime(300us);
  app_->AddToolpath("/jobs/first.nc", Job(20000));
  ASSERT_TRUE(app_->RunCurrentToolpath());
  app_->AddToolpath("/jobs/second.nc", "G0 X1\n");
  ASSERT_TRUE(PumpUntil([&] { return grbl_.LineCount() > 100; }));
  EXPECT_EQ("first.nc", JobLabel()) << "the running job, not the one behind it";
  EXPECT_EQ("Dorvane Feedwell - /jobs/first.nc", Title());

  frame_->Click(frame_->m_abortButton);
  ASSERT_TRUE(PumpUntil([&] { return !Running() && Ready(); }));
  EXPECT_EQ("second.nc", JobLabel()) << "the job Cut Now! runs";
  EXPECT_EQ("Dorvane Feedwell - /jobs/second.nc", Title());

  wxString text;
  wxTEST_DIALOG(app_->AddToolpath("/jobs/bad.nc", "G0 X1 !\n"); PumpFor(300ms), ReadsTheMessage(&text));
  EXPECT_NE(wxString::npos, text.find("The toolpath /jobs/bad.nc was not loaded")) << text;
  EXPECT_EQ("File load failed! Still loaded: second.nc", JobLabel());
  EXPECT_EQ(wxColour(255, 0, 0), frame_->m_toolpathLabel->GetForegroundColour());
  EXPECT_EQ("Dorvane Feedwell - /jobs/second.nc", Title());
  EXPECT_TRUE(PumpUntil([&] { return frame_->m_cutButton->IsEnabled(); })) << "once the reset machine is idle";

  app_->AddToolpath("/jobs/third.nc", "G0 X2\n");
  EXPECT_EQ("third.nc", JobLabel());
  EXPECT_EQ(wxColour(0, 0, 0), frame_->m_toolpathLabel->GetForegroundColour());
}

// Lines that take the machine less than a millisecond each still give a time, from the first
// timed line on.
TEST_F(GrblWindowTest, TheTimeRemainingIsNeverZeroWhileTheJobRuns) {
  grbl_.SetLineTime(100us);
  app_->AddToolpath("/jobs/fast.nc", Job(5000));
  ASSERT_TRUE(app_->RunCurrentToolpath());
  std::set<wxString> shown;
  ASSERT_TRUE(PumpUntil([&] {
    if (frame_->m_progressGauge->GetValue() > 0) shown.insert(frame_->m_remainingValue->GetLabel());
    return !Running();
  }, 60s));
  EXPECT_FALSE(shown.empty());
  EXPECT_EQ(0u, shown.count("00:00:00")) << "of " << shown.size() << " estimates";
}

// The time remaining is unknown before a job and until its first line is timed, never "00:00:00";
// once every line is answered and the machine still runs what it has planned, the window says that
// the machine is finishing, until the job ends.
TEST_F(GrblWindowTest, TheTimeRemainingIsUnknownUntilALineIsTimedAndTheMachineIsSeenFinishing) {
  const std::string unknown = "--:--:--";
  const std::string finishing = "Finishing the last moves";
  EXPECT_EQ(unknown, Remaining()) << "before any job";
  grbl_.SetMotionTime(1500ms);
  app_->AddToolpath("/jobs/slow.nc", Job(6));
  EXPECT_EQ(unknown, Remaining()) << "a job loaded";
  ASSERT_TRUE(app_->RunCurrentToolpath());
  std::vector<std::string> shown{Remaining()};
  const auto note = [&] {
    if (Remaining() != shown.back()) shown.push_back(Remaining());
  };
  ASSERT_TRUE(PumpUntil([&] {
    note();
    return Remaining() == finishing;
  }, 30s)) << "every line is answered at once, and the machine runs for 7.5 s";
  EXPECT_TRUE(Running());
  EXPECT_TRUE(grbl_.InMotion());
  EXPECT_EQ(100, frame_->m_progressGauge->GetValue());
  frame_->m_notebook->SetSelection(1);
  SettleWindow(frame_);
  const wxRect value = frame_->m_remainingValue->GetRect();
  EXPECT_GE(value.width, frame_->m_remainingValue->GetBestSize().x) << "the text is shown whole";
  EXPECT_LE(value.GetRight(), frame_->m_remainingValue->GetParent()->GetClientSize().x) << "within the page";
  EXPECT_LT(frame_->m_remainingCaption->GetRect().GetRight(), value.x) << "beside its caption";
  EXPECT_TRUE(SaveScreenshot(frame_, ScreenshotFolder() + "/main-window-finishing.png"));
  ASSERT_TRUE(PumpUntil([&] {
    note();
    return !Running();
  }, 60s));
  note();
  EXPECT_EQ(unknown, shown.front()) << "as the job starts";
  EXPECT_EQ(unknown, shown.back()) << "once it has ended";
  for (const std::string& text : shown) EXPECT_NE("00:00:00", text);
  EXPECT_EQ(1, std::count(shown.begin(), shown.end(), finishing));
}

// The board's homing setting typed in the console shows the homing controls at once, enabled
// while the machine is ready, and hides them again: no change of the machine's state is needed.
// The defaults restored ("$RST=$", homing off) hide them once the board has started afresh.
TEST_F(GrblWindowTest, ControlsFollowTheBoardsHomingSettingAsSoonAsItIsTyped) {
  ASSERT_TRUE(PumpUntil([&] { return !frame_->m_homingButton->IsShown(); })) << "the board's $22=0 is read";
  ASSERT_FALSE(frame_->m_resetDefaultOriginButton->IsShown());
  app_->SendCommand("$22=1");
  EXPECT_TRUE(PumpUntil([&] { return HomingOffered(); }));
  EXPECT_TRUE(Ready());
  app_->SendCommand("$22=0");
  EXPECT_TRUE(PumpUntil([&] {
    return !frame_->m_homingButton->IsShown() && !frame_->m_resetDefaultOriginButton->IsShown();
  }));
  grbl_.SetHomingEnabled(true);
  app_->SendCommand("$$");
  EXPECT_TRUE(PumpUntil([&] { return HomingOffered(); })) << "the settings asked for in the console";
  app_->SendCommand("$RST=$");
  EXPECT_TRUE(PumpUntil([&] {
    return !frame_->m_homingButton->IsShown() && !frame_->m_resetDefaultOriginButton->IsShown() && Ready();
  })) << "the defaults restored";
}

// A job's own settings lines count once the job has ended: the board does not say its settings
// while it runs a job.
TEST_F(GrblWindowTest, ControlsFollowAJobsSettingsOnceItHasEnded) {
  ASSERT_TRUE(PumpUntil([&] { return !frame_->m_homingButton->IsShown(); })) << "the board's $22=0 is read";
  app_->AddToolpath("/jobs/homing-on.nc", "$22=1\nG0 X1\n");
  ASSERT_TRUE(app_->RunCurrentToolpath());
  ASSERT_TRUE(PumpUntil([&] { return !Running(); }));
  EXPECT_TRUE(PumpUntil([&] { return HomingOffered(); }));
}

// A line typed during a job would wait behind all of the job's lines: it is not sent, and the box
// says why, also while the machine reports Idle between the job's lines.
TEST_F(GrblWindowTest, ALineTypedDuringAJobIsNotSentAndTheConsoleSaysWhy) {
  wxConsoleDialog* console = OpenConsole();
  ASSERT_TRUE(console);
  grbl_.SetLineTime(300us);
  app_->AddToolpath("/jobs/long.nc", Job(20000));
  ASSERT_TRUE(app_->RunCurrentToolpath());
  ASSERT_TRUE(PumpUntil([&] { return grbl_.LineCount() > 100; }));
  wxTextCtrl* entry = nullptr;
  for (wxWindow* child : console->GetChildren())
    if (child->IsKindOf(wxCLASSINFO(wxTextCtrl))) entry = static_cast<wxTextCtrl*>(child);
  ASSERT_TRUE(entry);
  entry->SetValue("G0 X5");
  wxString text;
  wxTEST_DIALOG(console->SendCommand(), ReadsTheMessage(&text));
  EXPECT_EQ("\"G0 X5\" was not sent: a job is running, and it would wait until the job's end. Only the machine's "
            "real-time commands (one character, such as ! or ~) can be sent now.",
            text.utf8_string());
  EXPECT_EQ("G0 X5", entry->GetValue().utf8_string()) << "kept for later";
  frame_->Click(frame_->m_abortButton);
  ASSERT_TRUE(PumpUntil([&] { return !Running() && Ready(); }));
  PumpFor(300ms);
  for (const std::string& line : grbl_.Lines()) EXPECT_NE("G0 X5", line);
}

// A board set to report inches ("$13=1") is read in inches: the window shows its positions in
// millimetres, and says so.
TEST_F(GrblWindowTest, PositionsAreShownInMillimetresWithTheirUnitWhateverTheBoardReportsIn) {
  app_->SendCommand("$13=1");
  app_->SendCommand("G21 G90 G1 X25.4 Y-12.7 Z2.54 F400");
  const auto shown = [&] { return Label(frame_->m_xValue) + " " + Label(frame_->m_yValue) + " " + Label(frame_->m_zValue); };
  EXPECT_TRUE(PumpUntil([&] { return shown() == "25.400 -12.700 2.540"; }, 30s)) << shown();
  EXPECT_EQ("mm", Label(frame_->m_positionUnit));
}

// "XY Origin Here", "Z Origin Here" and the touch plate set origins that read what the user set,
// whatever G92 and tool length offsets are in force: 0, or the plate's thickness (1.5 mm here)
// where it touched. "Z Origin Here" and the touch plate lift the tool 5 mm afterwards.
TEST_F(GrblWindowTest, TheOriginsReadWhatWasSetWhateverOffsetsAreInForce) {
  app_->SendCommand("G21 G90 G1 X4 Y2 Z-3 F400");
  app_->SendCommand("G92 X1 Y1 Z2");
  app_->SendCommand("G43.1 Z1.5");
  const auto shown = [&] { return Label(frame_->m_xValue) + " " + Label(frame_->m_yValue) + " " + Label(frame_->m_zValue); };
  ASSERT_TRUE(PumpUntil([&] { return shown() == "1.000 1.000 0.500" && Ready(); }, 30s)) << shown();
  const auto answered = [&](const std::function<void()>& click, const std::string& box) {
    wxString text;
    wxTEST_DIALOG(click(); PumpUntil([&] { return !text.empty(); }, 20s); PumpFor(300ms), ReadsTheMessage(&text));
    EXPECT_EQ(box, text.utf8_string());
  };

  answered([&] { frame_->Click(frame_->m_xyOriginHereButton); }, "XY origin has been set.");
  EXPECT_TRUE(PumpUntil([&] { return shown() == "0.000 0.000 0.500"; }, 30s)) << shown();
  answered([&] { frame_->Click(frame_->m_zOriginHereButton); }, "The Z origin has been set.");
  EXPECT_TRUE(PumpUntil([&] { return shown() == "0.000 0.000 5.000" && Ready(); }, 30s)) << shown();

  grbl_.SetProbeContact(-10.0);
  wxString text;
  wxTEST_DIALOG(frame_->Click(frame_->m_touchPlateButton); PumpUntil([&] { return !text.empty(); }, 20s);
                PumpFor(300ms), wxExpectModal<wxMessageDialog>(wxOK), ReadsTheMessage(&text));
  EXPECT_EQ("The Z origin has been set.", text.utf8_string());
  EXPECT_TRUE(PumpUntil([&] { return shown() == "0.000 0.000 6.500" && Ready(); }, 30s))
      << shown() << ": the plate's 1.5 mm where it touched, and the lift of 5 mm";
}

// The console stays on top of other windows; the main window's boxes open above it.
TEST_F(GrblWindowTest, TheMainWindowsBoxesOpenAboveTheConsole) {
  app_->AddToolpath("/jobs/part.nc", "G0 X1\n");  // the main window's title is no box's
  ASSERT_TRUE(OpenConsole());
  unexpected_.allowed.push_back("Feedwell");
  NotesTheTopWindow box;
  app_->ErrorMessage(L"Something went wrong.");
  EXPECT_TRUE(PumpUntil([&] { return box.Answered(); }));
  EXPECT_EQ("Feedwell", box.TopWhenShown()) << "the error box is on top";
  unexpected_.allowed.pop_back();
}

// "Open Log File" says where the log is when no program can open it, in a box above the console.
TEST_F(GrblWindowTest, OpenLogFileSaysWhereTheLogIsWhenNoProgramCanOpenIt) {
  FreshLogging logging;
  ASSERT_TRUE(StartLogging(FilePath(home_.Native() + "/logs"), "debug_{}"));
  // The path holds only the test's own tools.
  const std::string tools = home_.Native() + "/bin";
  std::filesystem::create_directories(tools);
  for (const char* tool : {"timeout", "xdotool"}) {
    wxString found;
    ASSERT_TRUE(wxFindFileInPath(&found, wxGetenv("PATH"), tool)) << tool;
    std::filesystem::create_symlink(found.utf8_string(), tools + "/" + tool);
  }
  environment_.Set("PATH", tools);
  app_->AddToolpath("/jobs/part.nc", "G0 X1\n");
  ASSERT_TRUE(OpenConsole());
  {
    unexpected_.allowed.push_back("Feedwell");
    NotesTheTopWindow box;
    frame_->Menu("Open Log File");
    EXPECT_TRUE(PumpUntil([&] { return box.Answered(); }));
    EXPECT_EQ("Feedwell", box.TopWhenShown()) << "the box is on top";
    unexpected_.allowed.pop_back();
  }
  wxString text;
  wxTEST_DIALOG(frame_->Menu("Open Log File"), ReadsTheMessage(&text));
  EXPECT_EQ("No program could be started to open the log file. It is:\n\n" + GetCurrentLogFile().ToUtf8(),
            text.utf8_string());
  EXPECT_NE(std::string::npos, text.utf8_string().find(home_.Native() + "/logs/debug_"));
  StopLogging();
}

}  // namespace
