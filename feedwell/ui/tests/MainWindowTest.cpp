// The main window over the core with a recording fake controller: what it shows, what it enables
// and what it asks the controller to do.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/testing.h>

#include "feedwell/ui/tests/MainWindowFixture.h"
#include "testing/wx/WxTestHelpers.h"

using Kind = MachineStateKind;

TEST_F(MainWindowTest, EnablingFollowsStateConnectionJobAndHoming) {
  const struct {
    Kind state;
    bool connected, job;
    const char* text;
    wxColour colour;
    bool abort, cut, motion, homing;
  } cases[] = {
      {Kind::Idle, true, false, "Ready", wxColour(0, 0, 255), false, false, true, true},
      {Kind::Idle, true, true, "Ready", wxColour(0, 0, 255), false, true, true, true},
      {Kind::Idle, false, true, "Ready", wxColour(0, 0, 255), false, false, false, true},
      {Kind::Alarm, true, true, "Alarm", wxColour(255, 0, 0), true, false, false, true},
      {Kind::Run, true, true, "Run", wxColour(255, 0, 0), true, false, false, false},
      {Kind::Sleep, true, true, "Sleeping: press ABORT! to wake it", wxColour(0, 0, 0), true, false, false, false},
      {Kind::ConnectionLost, false, true, "Connection with the device lost", wxColour(255, 0, 0), false, false,
       false, false},
  };
  Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.job && !app_->GetQueue().GetCurrent()) app_->AddToolpath("job.nc", "G0 X1\n");
    if (!c.job) {
      // A fresh window and core for the cases without a job.
      ASSERT_FALSE(app_->GetQueue().GetCurrent());
    }
    Report(c.state, c.connected);
    EXPECT_EQ(c.text, frame_->m_statusLabel->GetLabel());
    EXPECT_EQ(c.colour, frame_->m_statusLabel->GetForegroundColour());
    EXPECT_EQ(c.abort, frame_->m_abortButton->IsEnabled());
    EXPECT_EQ(c.cut, frame_->m_cutButton->IsEnabled());
    for (wxWindow* motion : {static_cast<wxWindow*>(frame_->m_jogXPlusButton), static_cast<wxWindow*>(frame_->m_jogZDownButton),
                             static_cast<wxWindow*>(frame_->m_xyOriginHereButton),
                             static_cast<wxWindow*>(frame_->m_resetDefaultOriginButton),
                             static_cast<wxWindow*>(frame_->m_enterCoordinatesButton),
                             static_cast<wxWindow*>(frame_->m_touchPlateButton)})
      EXPECT_EQ(c.motion, motion->IsEnabled()) << motion->GetLabel().utf8_string();
    EXPECT_EQ(c.homing, frame_->m_homingButton->IsEnabled());
    EXPECT_TRUE(frame_->m_jogStepChoice->IsEnabled());
    const bool running = c.connected && (c.state == Kind::Run);
    EXPECT_EQ(!running, frame_->m_portChoice->IsEnabled());
    EXPECT_EQ(!running, frame_->m_refreshButton->IsEnabled());
  }
}

TEST_F(MainWindowTest, TheOnlyPortIsChosenConnectedAndStored) {
  Open();
  EXPECT_EQ(0, frame_->m_portChoice->GetSelection());
  EXPECT_EQ(std::vector<std::string>{"Connect /dev/ttyUSB0"}, fake_->CallsOf("Connect"));
  EXPECT_NE(std::string::npos, SettingsText().find("DefaultComPortName=USB Serial")) << SettingsText();
  fake_->EmitConnected(true);
  EXPECT_EQ("Connected", frame_->m_statusLabel->GetLabel());
  // The device that is connected already is not connected again; after a loss it is.
  frame_->m_portChoice->SetSelection(0);
  wxCommandEvent choice(wxEVT_CHOICE, frame_->m_portChoice->GetId());
  frame_->m_portChoice->GetEventHandler()->ProcessEvent(choice);
  EXPECT_EQ(1u, fake_->CallsOf("Connect").size());
  Report(Kind::ConnectionLost, false);
  frame_->m_portChoice->GetEventHandler()->ProcessEvent(choice);
  EXPECT_EQ(2u, fake_->CallsOf("Connect").size());
}

TEST_F(MainWindowTest, TheConfiguredPortIsChosenAmongSeveralAndAnAbsentOneIsNot) {
  Open("DefaultComPort=1\nDefaultComPortName=Arduino",
       kMachineFile, {{"USB Serial", 0, "/dev/ttyUSB0"}, {"Arduino", 1, "/dev/ttyACM0"}});
  EXPECT_EQ(1, frame_->m_portChoice->GetSelection());
  EXPECT_EQ(std::vector<std::string>{"Connect /dev/ttyACM0"}, fake_->CallsOf("Connect"));
}

TEST_F(MainWindowTest, NoPortIsGuessedAmongSeveral) {
  Open("", kMachineFile, {{"USB Serial", 0, "/dev/ttyUSB0"}, {"Arduino", 1, "/dev/ttyACM0"}});
  EXPECT_EQ(wxNOT_FOUND, frame_->m_portChoice->GetSelection());
  EXPECT_TRUE(fake_->CallsOf("Connect").empty());
}

TEST_F(MainWindowTest, ProgressFillsTheGaugeAndAReadyMachineEmptiesIt) {
  Open();
  Report(Kind::Run);
  std::vector<int> values;
  for (int remaining = 3; remaining >= 1; --remaining) {
    fake_->EmitProgress(remaining, 3);
    frame_->OnTimer();
    values.push_back(frame_->m_progressGauge->GetValue());
  }
  EXPECT_EQ((std::vector<int>{34, 67, 100}), values);
  EXPECT_EQ("Finishing the last moves", frame_->m_remainingValue->GetLabel()) << "every line is answered";
  fake_->EmitToolpathFinished();
  EXPECT_EQ(0, frame_->m_progressGauge->GetValue());
  EXPECT_EQ("--:--:--", frame_->m_remainingValue->GetLabel());
}

// The window's work follows its ticks, not the machine's answers: what the lines answered since
// the tick before have made of the progress shows at the tick, once, whatever their number.
TEST_F(MainWindowTest, ProgressShowsAtTheTickTheLastOfTheLinesAnsweredSinceTheTickBefore) {
  Open();
  Report(Kind::Run);
  frame_->OnTimer();
  for (int remaining = 1000; remaining > 500; --remaining) fake_->EmitProgress(remaining, 1000);
  EXPECT_EQ(0, frame_->m_progressGauge->GetValue()) << "an answered line shows nothing by itself";
  EXPECT_EQ("--:--:--", frame_->m_remainingValue->GetLabel());
  frame_->OnTimer();
  EXPECT_EQ(50, frame_->m_progressGauge->GetValue()) << "the last report: 499 lines done of 1000";
  fake_->EmitProgress(500, 1000);
  fake_->EmitProgress(1, 1000);
  frame_->OnTimer();
  EXPECT_EQ(100, frame_->m_progressGauge->GetValue());
  EXPECT_EQ("Finishing the last moves", frame_->m_remainingValue->GetLabel());
  fake_->EmitProgress(3, 1000);
  fake_->EmitToolpathFinished();
  frame_->OnTimer();
  EXPECT_EQ(0, frame_->m_progressGauge->GetValue()) << "a report before the end shows nothing after it";
  EXPECT_EQ("--:--:--", frame_->m_remainingValue->GetLabel());
}

TEST_F(MainWindowTest, TouchPlateProbesOnlyAfterOk) {
  Open();
  Report(Kind::Idle);
  wxTEST_DIALOG(frame_->Click(frame_->m_touchPlateButton), wxExpectModal<wxMessageDialog>(wxCANCEL));
  EXPECT_TRUE(fake_->CallsOf("ProbeZ").empty());
  wxTEST_DIALOG(frame_->Click(frame_->m_touchPlateButton), wxExpectModal<wxMessageDialog>(wxOK));
  EXPECT_EQ(1u, fake_->CallsOf("ProbeZ").size());
}

// The touch-plate question asks about a machine at rest: once it runs a job (started meanwhile from
// the queue), the box closes unanswered and nothing is probed.
TEST_F(MainWindowTest, TheTouchPlateQuestionGivesWayToAJobThatStartedMeanwhile) {
  Open();
  Report(Kind::Idle);
  unexpected_.allowed.push_back("Feedwell");
  ActsInBoxes boxes("Feedwell", [&] { Report(Kind::Run); });
  frame_->Click(frame_->m_touchPlateButton);
  EXPECT_EQ(1, boxes.Closed());
  EXPECT_EQ(0, boxes.LeftOpen()) << "the box stayed open";
  EXPECT_TRUE(fake_->CallsOf("ProbeZ").empty());
}

TEST_F(MainWindowTest, JogButtonsMoveByTheChosenStep) {
  Open();
  Report(Kind::Idle);
  EXPECT_EQ(0, frame_->m_jogStepChoice->GetSelection());
  EXPECT_EQ("0.05", frame_->m_jogStepChoice->GetStringSelection());
  frame_->Click(frame_->m_jogXPlusButton);
  frame_->m_jogStepChoice->SetSelection(3);
  wxCommandEvent choice(wxEVT_CHOICE, frame_->m_jogStepChoice->GetId());
  frame_->m_jogStepChoice->GetEventHandler()->ProcessEvent(choice);
  frame_->Click(frame_->m_jogXMinusButton);
  frame_->Click(frame_->m_jogYPlusButton);
  frame_->Click(frame_->m_jogYMinusButton);
  frame_->Click(frame_->m_jogZUpButton);
  frame_->Click(frame_->m_jogZDownButton);
  frame_->m_jogStepChoice->SetSelection(wxNOT_FOUND);
  frame_->m_jogStepChoice->GetEventHandler()->ProcessEvent(choice);
  frame_->Click(frame_->m_jogXPlusButton);
  EXPECT_EQ((std::vector<std::string>{"Jog 0.05000000074505806 0 0", "Jog -5 0 0", "Jog 0 5 0", "Jog 0 -5 0",
                                      "Jog 0 0 5", "Jog 0 0 -5", "Jog 1 0 0"}),
            fake_->CallsOf("Jog"));
}

TEST_F(MainWindowTest, OriginCommandsAndTheirBoxesAfterTheUpdate) {
  Open();
  Report(Kind::Idle);
  fake_->EmitMachinePosition(10, 20, 30);
  fake_->Calls.clear();
  frame_->Click(frame_->m_xyOriginHereButton);
  frame_->Click(frame_->m_zOriginHereButton);
  EXPECT_EQ((std::vector<std::string>{"SetWorkZeroXY 10 20", "SetWorkZeroZ 30", "Jog 0 0 5"}), fake_->Calls);
  // The box opens after the controller's signal has returned, never inside it.
  fake_->EmitWorkZeroXYSet();
  wxTEST_DIALOG(PumpFor(std::chrono::milliseconds(300)), wxExpectModal<wxMessageDialog>(wxOK).Describe("XY origin"));
  fake_->EmitWorkZeroZSet();
  wxTEST_DIALOG(PumpFor(std::chrono::milliseconds(300)), wxExpectModal<wxMessageDialog>(wxOK).Describe("Z origin"));
  fake_->Calls.clear();
  frame_->Click(frame_->m_resetDefaultOriginButton);
  EXPECT_EQ(std::vector<std::string>{"SetWorkZero -290 -190 -45"}, fake_->Calls);
}

// The feed "+" moves no focus to "ABORT!", where the next Space would stop the machine.
TEST_F(MainWindowTest, AbortStopsAndFeedPlusMovesNoFocusToAbort) {
  Open();
  Report(Kind::Run);
  frame_->Click(frame_->m_abortButton);
  EXPECT_EQ(1u, fake_->CallsOf("EmergencyStop").size());
  PumpFor(std::chrono::milliseconds(200));
  wxWindow* const focused = wxWindow::FindFocus();
  frame_->Click(frame_->m_feedPlusButton);
  EXPECT_EQ(std::vector<std::string>{"AdjustFeedOverride 10"}, fake_->CallsOf("AdjustFeedOverride"));
  PumpFor(std::chrono::milliseconds(200));
  EXPECT_EQ(focused, wxWindow::FindFocus());
  EXPECT_NE(frame_->m_abortButton, wxWindow::FindFocus());
  fake_->EmitFeedOverride(100, 110);
  EXPECT_EQ("110%", frame_->m_feedValue->GetLabel());
}

// Yes stops the job and the machine as "Stop the job" does, and the window closes once that stop
// is over; a second close meanwhile asks nothing and changes nothing.
TEST_F(MainWindowTest, ClosingDuringAJobAsksNoKeepsItAndYesStopsTheMachineAndQuits) {
  Open();
  app_->AddToolpath("job.nc", "G0 X1\n");
  Report(Kind::Run);
  ASSERT_TRUE(frame_->IsJobUnderWay());
  PumpFor(std::chrono::milliseconds(100));  // the new title reaches the X server
  unexpected_.allowed.push_back("Feedwell");
  const std::string title = frame_->GetTitle().utf8_string();
  fake_->Stopping = true;
  // No is the default answer; Tab moves on to Yes.
  for (const auto& [keys, quits] : {std::pair<const char*, bool>{"Return", false}, {"Tab Return", true}}) {
    SCOPED_TRACE(keys);
    AnswersWithKeys question("Feedwell", keys);
    ASSERT_TRUE(SendKeysTo(title, "alt+F4"));
    ASSERT_TRUE(PumpUntil([&] { return question.Answered() == 1; }));
    PumpFor(std::chrono::milliseconds(200));
    EXPECT_EQ(quits ? 1u : 0u, fake_->CallsOf("StopJobAndMachine").size());
    EXPECT_FALSE(FrameClosed()) << "closed before the stop was over";
  }
  frame_->Close();
  PumpFor(std::chrono::milliseconds(200));
  EXPECT_EQ(1u, fake_->CallsOf("StopJobAndMachine").size());
  fake_->Stopping = false;
  EXPECT_TRUE(PumpUntil([&] { return FrameClosed(); })) << "the window closes once the stop is over";
  EXPECT_TRUE(fake_->CallsOf("EmergencyStop").empty());
  frame_ = nullptr;
}

TEST_F(MainWindowTest, ClosingWithoutAJobOrWithoutAChoiceAsksNothing) {
  for (bool job : {false, true}) {
    SCOPED_TRACE(job);
    Open();
    Report(job ? Kind::Hold : Kind::Idle);
    EXPECT_EQ(job, frame_->IsJobUnderWay());
    // A close that cannot be refused (the end of the session) stops a running job unasked.
    frame_->Close(job);
    EXPECT_TRUE(FrameClosed());
    EXPECT_EQ(job ? 1u : 0u, fake_->CallsOf("EmergencyStop").size());
    PumpFor(std::chrono::milliseconds(100));
    frame_ = nullptr;
    app_.reset();
  }
}

TEST_F(MainWindowTest, LinesOfAJobLeftUnansweredCountAsAJobUnderWay) {
  Open();
  Report(Kind::Idle);  // a machine between two moves of a job that streams faster than it runs
  EXPECT_FALSE(frame_->IsJobUnderWay());
  fake_->EmitProgress(3, 3);
  EXPECT_TRUE(frame_->IsJobUnderWay());
  fake_->RunningToolpath = true;
  fake_->EmitProgress(1, 3);
  EXPECT_TRUE(frame_->IsJobUnderWay()) << "the last line was answered, and the machine is not yet at rest";
  fake_->RunningToolpath = false;
  EXPECT_FALSE(frame_->IsJobUnderWay()) << "the job finished";
  fake_->EmitProgress(2, 3);
  fake_->EmitToolpathFinished();
  EXPECT_FALSE(frame_->IsJobUnderWay()) << "stopped";
  fake_->EmitProgress(-1, -1);
  EXPECT_TRUE(frame_->IsJobUnderWay()) << "a job without line counts";
  Report(Kind::ConnectionLost, false);
  EXPECT_FALSE(frame_->IsJobUnderWay()) << "the machine is gone";
}

// While a job runs, also while its machine reports Idle between two moves, neither homing nor the
// default origin can be started from the window; a homing asked for meanwhile from elsewhere (the
// HTTP API's command) is refused, and the box says why.
TEST_F(MainWindowTest, HomingAndTheDefaultOriginWaitWhileAJobRuns) {
  Open();
  Report(Kind::Idle);
  EXPECT_TRUE(frame_->m_homingButton->IsEnabled());
  EXPECT_TRUE(frame_->m_resetDefaultOriginButton->IsEnabled());
  fake_->RunningToolpath = true;
  Report(Kind::Idle);
  EXPECT_FALSE(frame_->m_homingButton->IsEnabled());
  EXPECT_FALSE(frame_->m_resetDefaultOriginButton->IsEnabled());
  fake_->Calls.clear();
  app_->StartHoming();
  wxString text;
  wxTEST_DIALOG(PumpFor(std::chrono::milliseconds(300)), ReadsTheMessage(&text));
  EXPECT_EQ("The homing cycle was not started: a job is running.", text);
  EXPECT_TRUE(fake_->Calls.empty());
}

// What the board reports of its settings (its homing setting, its travel in Z) shows and enables
// the controls that depend on them at once, while the machine stays ready.
TEST_F(MainWindowTest, ControlsFollowTheBoardsSettingsAtOnce) {
  Open();
  const auto reports = [&](bool homingOn, double zTravel) {
    MachineProperties properties;
    properties.HomingEnabled = homingOn;
    properties.Axes[MachineProperties::AxisX].TravelMax = 300;
    properties.Axes[MachineProperties::AxisY].TravelMax = 200;
    properties.Axes[MachineProperties::AxisZ].TravelMax = zTravel;
    fake_->EmitProperties(properties);
  };
  // The machine became ready while its board's homing was off.
  reports(false, 0.0);
  Report(Kind::Idle);
  const std::vector<wxWindow*> homing{frame_->m_homingButton, frame_->m_resetDefaultOriginButton};
  const std::vector<wxWindow*> z{frame_->m_jogZUpButton, frame_->m_jogZDownButton, frame_->m_zOriginHereButton,
                                 frame_->m_touchPlateButton};
  const struct {
    bool homingOn;
    double zTravel;
  } boards[] = {{true, 50.0}, {false, 50.0}, {true, 0.0}, {false, 0.0}, {true, 50.0}};
  for (const auto& board : boards) {
    SCOPED_TRACE(std::string(board.homingOn ? "homing on" : "homing off") + ", Z travel " +
                 std::to_string(board.zTravel));
    reports(board.homingOn, board.zTravel);
    for (wxWindow* control : homing) {
      EXPECT_EQ(board.homingOn, control->IsShown()) << control->GetLabel().utf8_string();
      EXPECT_TRUE(!board.homingOn || control->IsEnabled()) << control->GetLabel().utf8_string();
    }
    for (wxWindow* control : z) {
      EXPECT_EQ(board.zTravel > 0, control->IsShown()) << control->GetLabel().utf8_string();
      EXPECT_TRUE(board.zTravel == 0 || control->IsEnabled()) << control->GetLabel().utf8_string();
    }
    EXPECT_EQ("Ready", frame_->m_statusLabel->GetLabel());
  }
}

TEST_F(MainWindowTest, MachineWithoutZHidesTheZControls) {
  Open("", "[Dimensions]\nX=300\nY=200\nZ=0\n[Homing]\nEnabled=false\nZTouchPlateThickness=1\n[Motion]\nJogFeedrate=20\n");
  for (wxWindow* hidden : {static_cast<wxWindow*>(frame_->m_jogZUpButton), static_cast<wxWindow*>(frame_->m_jogZDownButton),
                           static_cast<wxWindow*>(frame_->m_zOriginHereButton),
                           static_cast<wxWindow*>(frame_->m_touchPlateButton), static_cast<wxWindow*>(frame_->m_homingButton),
                           static_cast<wxWindow*>(frame_->m_resetDefaultOriginButton),
                           static_cast<wxWindow*>(frame_->m_feedPanel), static_cast<wxWindow*>(frame_->m_spindlePanel)})
    EXPECT_FALSE(hidden->IsShown()) << hidden->GetLabel().utf8_string();
}

TEST_F(MainWindowTest, AJobShowsItsFileNameAndTheTitleItsPath) {
  Open();
  app_->AddToolpath("/home/user/jobs/part.nc", "G0 X1\n");
  EXPECT_EQ("part.nc", frame_->m_toolpathLabel->GetLabel());
  EXPECT_EQ(wxColour(0, 0, 0), frame_->m_toolpathLabel->GetForegroundColour());
  EXPECT_EQ("Dorvane Feedwell - /home/user/jobs/part.nc", frame_->GetTitle());
}

// A name from outside shows no control and no bidirectional override: each is U+FFFD, so
// "x<U+202E>gpj.nc" never reads as "xcn.jpg".
TEST_F(MainWindowTest, AJobsNameShowsNoControlCharacter) {
  Open();
  app_->AddToolpath("/jobs/x\xE2\x80\xAEgpj\x1b[2J.nc", "G0 X1\n");
  EXPECT_EQ(wxString::FromUTF8("x\xEF\xBF\xBDgpj\xEF\xBF\xBD[2J.nc"), frame_->m_toolpathLabel->GetLabel());
  EXPECT_EQ(wxString::FromUTF8("Dorvane Feedwell - /jobs/x\xEF\xBF\xBDgpj\xEF\xBF\xBD[2J.nc"), frame_->GetTitle());
}

TEST_F(MainWindowTest, AModalBoxInsideAnUpdateNeverNestsTheNextUpdate) {
  Open();
  int depth = 0, deepest = 0, nestedLoopUpdates = -1;
  bool opened = false;
  fake_->OnUpdate = [&] {
    ++depth;
    deepest = std::max(deepest, depth);
    if (!opened) {
      opened = true;
      // A message box's nested event loop: the poll timer keeps firing in it.
      const int before = fake_->UpdateCount;
      PumpFor(std::chrono::milliseconds(600));
      nestedLoopUpdates = fake_->UpdateCount - before;
    }
    --depth;
  };
  EXPECT_TRUE(PumpUntil([&] { return opened && fake_->UpdateCount > 3; }));
  EXPECT_EQ(1, deepest);
  EXPECT_EQ(0, nestedLoopUpdates);
}

namespace {

// Every shown control below top that GTK shows elsewhere than where the window's layout put it (its
// allocation against its rectangle in its parent's client area); one line per control. A page is
// placed by its notebook, not by the layout.
std::string Described(const wxRect& rect) {
  return std::to_string(rect.x) + "," + std::to_string(rect.y) + " " + std::to_string(rect.width) + "x" +
         std::to_string(rect.height);
}

std::vector<std::string> ShownElsewhere(wxWindow* top) {
  std::vector<std::string> problems;
  for (wxWindow* child : top->GetChildren()) {
    if (child->IsTopLevel() || !child->IsShownOnScreen()) continue;
    GtkAllocation allocation;
    gtk_widget_get_allocation(child->GetHandle(), &allocation);
    const wxRect shown(allocation.x, allocation.y, allocation.width, allocation.height);
    if (!As<wxNotebook>(top) && child->GetRect() != shown)
      problems.push_back(wxString(child->GetClassInfo()->GetClassName()).utf8_string() + " '" +
                         child->GetLabel().utf8_string() + "' placed at " + Described(child->GetRect()) +
                         ", shown at " + Described(shown));
    for (std::string& problem : ShownElsewhere(child)) problems.push_back(std::move(problem));
  }
  return problems;
}

}  // namespace

// GTK lays out again only what holds a control that changed (its page, its group, the window's
// client area); what the window's layout moves still reaches the screen: controls that the board's
// settings show and hide on the Jog page, and those moved up and aside meanwhile, and a control
// moved on its own, as a layout moves it when only its neighbour changed, on a page, in a group
// and in the window's own area.
TEST_F(MainWindowTest, ControlsMovedByTheLayoutAreShownWhereItPutsThem) {
  Open();
  Report(Kind::Idle);
  SettleWindow(frame_);
  for (const bool withHomingAndZ : {false, true}) {
    SCOPED_TRACE(withHomingAndZ ? "homing and Z" : "neither homing nor Z");
    MachineProperties properties;
    properties.HomingEnabled = withHomingAndZ;
    properties.Axes[MachineProperties::AxisX].TravelMax = 300;
    properties.Axes[MachineProperties::AxisY].TravelMax = 200;
    properties.Axes[MachineProperties::AxisZ].TravelMax = withHomingAndZ ? 50 : 0;
    const wxPoint before = frame_->m_jogXPlusButton->GetPosition();
    fake_->EmitProperties(properties);
    ASSERT_EQ(withHomingAndZ, frame_->m_jogZUpButton->IsShown());
    EXPECT_NE(before, frame_->m_jogXPlusButton->GetPosition()) << "the layout moved the jog buttons";
    EXPECT_TRUE(PumpUntil([&] { return ShownElsewhere(frame_).empty(); }));
    for (const std::string& problem : ShownElsewhere(frame_)) ADD_FAILURE() << problem;
  }
  for (wxWindow* control : {static_cast<wxWindow*>(frame_->m_jogXPlusButton),
                            static_cast<wxWindow*>(frame_->m_browseButton),
                            static_cast<wxWindow*>(frame_->m_abortButton)}) {
    SCOPED_TRACE(control->GetLabel().utf8_string());
    control->Move(control->GetPosition() + wxPoint(0, 2));
    EXPECT_TRUE(PumpUntil([&] { return ShownElsewhere(frame_).empty(); }));
    for (const std::string& problem : ShownElsewhere(frame_)) ADD_FAILURE() << problem;
  }
}

TEST_F(MainWindowTest, LayoutOfBothPagesAndScreenshots) {
  Open();
  Report(Kind::Idle);
  for (int page = 0; page < 2; ++page) {
    SCOPED_TRACE(page);
    frame_->m_notebook->SetSelection(page);
    SettleWindow(frame_);
    for (const std::string& problem : FindLayoutProblems(frame_)) ADD_FAILURE() << problem;
    EXPECT_TRUE(SaveScreenshot(frame_, ScreenshotFolder() + (page == 0 ? "/main-jog.png" : "/main-cut.png")));
  }
}

TEST_F(MainWindowTest, AStartWithNothingChangedLeavesTheSettingsFileAsItWas) {
  Open("DefaultComPort=0\nDefaultComPortName=USB Serial\nCutImmediately=1");
  EXPECT_EQ("[Setup]\nDefaultComPort=0\nDefaultComPortName=USB Serial\nCutImmediately=1\n"
            "[MachineTool]\nController=Grbl\nMachineSettingsFile=Machine.ini\n",
            SettingsText());
  EXPECT_EQ(std::vector<std::string>{"Connect /dev/ttyUSB0"}, fake_->CallsOf("Connect"));
}

TEST_F(MainWindowTest, AnArrivingPortRebuildsThePortListAndConnectsTheConfiguredOne) {
  Open("DefaultComPort=1\nDefaultComPortName=Arduino", kMachineFile,
       {{"USB Serial", 0, "/dev/ttyUSB0"}, {"Other", 2, "/dev/ttyUSB2"}});
  EXPECT_TRUE(fake_->CallsOf("Connect").empty()) << "the configured port is not there yet";
  const int refreshes = enumerator_->RefreshCount;
  enumerator_->Entries.push_back({"Arduino", 1, "/dev/ttyACM0"});
  ports_.insert("/dev/ttyACM0");
  EXPECT_TRUE(PumpUntil([&] { return enumerator_->RefreshCount > refreshes; }));
  EXPECT_EQ(std::vector<std::string>{"Connect /dev/ttyACM0"}, fake_->CallsOf("Connect"));
  EXPECT_EQ(2, frame_->m_portChoice->GetSelection());
}

TEST_F(MainWindowTest, WhileTheRememberedPortIsAbsentNoOtherIsConnectedOrRememberedUnlessTheUserPicksIt) {
  const std::string settings = "[Setup]\nDefaultComPort=1\nDefaultComPortName=Arduino\n"
                               "[MachineTool]\nController=Grbl\nMachineSettingsFile=Machine.ini\n";
  Open("DefaultComPort=1\nDefaultComPortName=Arduino", kMachineFile, {{"Serial port ttyS0", 0, "/dev/ttyS0"}});
  EXPECT_EQ(1u, frame_->m_portChoice->GetCount());
  EXPECT_EQ(wxNOT_FOUND, frame_->m_portChoice->GetSelection());
  EXPECT_TRUE(fake_->CallsOf("Connect").empty());
  EXPECT_EQ(settings, SettingsText());

  // The machine is plugged in: it is connected.
  int refreshes = enumerator_->RefreshCount;
  enumerator_->Entries.push_back({"Arduino", 1, "/dev/ttyACM0"});
  ports_.insert("/dev/ttyACM0");
  ASSERT_TRUE(PumpUntil([&] { return enumerator_->RefreshCount > refreshes; }));
  EXPECT_EQ(std::vector<std::string>{"Connect /dev/ttyACM0"}, fake_->CallsOf("Connect"));
  EXPECT_EQ(1, frame_->m_portChoice->GetSelection());

  // Unplugged again: the other port is not connected in its place either.
  refreshes = enumerator_->RefreshCount;
  enumerator_->Entries.pop_back();
  ports_.erase("/dev/ttyACM0");
  ASSERT_TRUE(PumpUntil([&] { return enumerator_->RefreshCount > refreshes; }));
  EXPECT_EQ(wxNOT_FOUND, frame_->m_portChoice->GetSelection());
  EXPECT_EQ(1u, fake_->CallsOf("Connect").size());
  EXPECT_EQ(settings, SettingsText());

  // The user picks it: it is connected and remembered.
  ASSERT_TRUE(SendClick(frame_->m_portChoice));
  PumpFor(std::chrono::milliseconds(300));
  ASSERT_TRUE(SendKeys("Return"));
  EXPECT_TRUE(PumpUntil([&] { return fake_->CallsOf("Connect").size() == 2; }, std::chrono::seconds(5)));
  EXPECT_EQ("Connect /dev/ttyS0", fake_->CallsOf("Connect").back());
  EXPECT_NE(std::string::npos, SettingsText().find("DefaultComPortName=Serial port ttyS0")) << SettingsText();
}

TEST_F(MainWindowTest, AMachineThatGreetsInAlarmShowsAlarm) {
  Open();
  // The state and the connection arrive in one update, the state first.
  fake_->EmitGreeting(Kind::Alarm);
  EXPECT_EQ("Alarm", frame_->m_statusLabel->GetLabel());
  EXPECT_EQ(wxColour(255, 0, 0), frame_->m_statusLabel->GetForegroundColour());
  EXPECT_TRUE(frame_->m_abortButton->IsEnabled());
  EXPECT_TRUE(frame_->m_homingButton->IsEnabled());
  EXPECT_FALSE(frame_->m_jogXPlusButton->IsEnabled());
  // After ABORT! the machine comes back the same way.
  fake_->EmitState(Kind::Run);
  fake_->EmitConnected(false);
  fake_->EmitGreeting(Kind::Alarm);
  EXPECT_EQ("Alarm", frame_->m_statusLabel->GetLabel());
  // A machine whose state is not known yet is connected, and shows its state when it is.
  Report(Kind::Initializing, false);
  fake_->EmitConnected(true);
  EXPECT_EQ("Connected", frame_->m_statusLabel->GetLabel());
}

TEST_F(MainWindowTest, WhyAConnectionIsNotConfirmedStaysOnTheStatusLine) {
  Open();
  EXPECT_EQ("Initializing", frame_->m_statusLabel->GetLabel());
  fake_->EmitConnectionNotice("No answer from the machine on /dev/ttyUSB0");
  EXPECT_EQ("No answer from the machine on /dev/ttyUSB0", frame_->m_statusLabel->GetLabel());
  EXPECT_EQ(wxColour(255, 0, 0), frame_->m_statusLabel->GetForegroundColour());
  app_->AddToolpath("job.nc", "G0 X1\n");
  EXPECT_EQ("No answer from the machine on /dev/ttyUSB0", frame_->m_statusLabel->GetLabel()) << "not hidden";
  fake_->EmitGreeting(Kind::Idle);
  EXPECT_EQ("Ready", frame_->m_statusLabel->GetLabel());
  EXPECT_TRUE(frame_->m_cutButton->IsEnabled());
  // Once the connection is confirmed, a notice tells a machine that fell silent, until it is heard;
  // meanwhile nothing that waits for its answer can be started.
  const std::string silent = "No answer from the machine on /dev/ttyUSB0 for 10 seconds";
  fake_->EmitConnectionNotice(silent);
  EXPECT_EQ(silent, frame_->m_statusLabel->GetLabel());
  EXPECT_EQ(wxColour(255, 0, 0), frame_->m_statusLabel->GetForegroundColour());
  for (wxWindow* control : {static_cast<wxWindow*>(frame_->m_cutButton),
                            static_cast<wxWindow*>(frame_->m_jogXPlusButton),
                            static_cast<wxWindow*>(frame_->m_homingButton)})
    EXPECT_FALSE(control->IsEnabled()) << control->GetLabel();
  EXPECT_TRUE(frame_->m_portChoice->IsEnabled()) << "another port can be chosen";
  SettleWindow(frame_);
  for (const std::string& problem : FindLayoutProblems(frame_)) ADD_FAILURE() << problem;
  fake_->EmitConnectionNotice("");
  EXPECT_EQ("Ready", frame_->m_statusLabel->GetLabel()) << "heard again, a confirmed connection shows its state";
  EXPECT_TRUE(frame_->m_cutButton->IsEnabled());
  EXPECT_TRUE(frame_->m_jogXPlusButton->IsEnabled());
  fake_->EmitConnectionNotice(silent);
  Report(Kind::ConnectionLost, false);
  EXPECT_EQ("Connection with the device lost", frame_->m_statusLabel->GetLabel());
  fake_->EmitGreeting(Kind::Idle);
  EXPECT_EQ("Ready", frame_->m_statusLabel->GetLabel()) << "the silence was the connection's before";
}

// The machine refused a line of the job, or fell silent: the user is asked, and the answer, naming
// its question, reaches the controller.
TEST_F(MainWindowTest, ARefusedJobLineOrASilentMachineAsksWhetherToGoOn) {
  Open();
  Report(Kind::Idle);
  app_->AddToolpath("part.nc", "G0 X1\nG1 X2\n");
  ASSERT_TRUE(app_->RunCurrentToolpath());
  struct Case {
    std::function<void()> ask;
    const char* says;
    int answer;
    const char* call;
  };
  const Case cases[] = {
      {[&] { fake_->EmitToolpathLineRefused({4, 2, "G1 X2", "Feed rate has not yet been set or is undefined. (error:22)", 10}); },
       "The machine already holds the next 10 lines of the job", wxID_YES, "ContinueToolpath 4"},
      {[&] { fake_->EmitToolpathLineRefused({5, 2, "G1 X2", "Feed rate has not yet been set or is undefined. (error:22)", 0}); },
       "No further line of the job has been sent.", wxID_NO, "StopToolpath 5"},
      {[&] { fake_->EmitMachineSilent(6, "Nothing has come from the machine on /dev/ttyUSB0 for 10 seconds; the job waits at line 2."); },
       "Go on waiting for the machine, or stop the job and the machine?", wxID_NO, "StopToolpath 6"},
  };
  for (const Case& c : cases) {
    fake_->Calls.clear();
    wxString question;
    c.ask();
    wxTEST_DIALOG(PumpFor(std::chrono::milliseconds(300)), ReadsTheMessage(&question, c.answer));
    EXPECT_NE(question.find(c.says), wxString::npos) << question;
    const std::string call = c.call;
    EXPECT_EQ(fake_->CallsOf(call.substr(0, call.find(' '))), std::vector<std::string>{call});
  }
}

// Answers a question box with one of its two buttons, and keeps their labels.
class PressesAButton : public wxExpectModalBase<wxMessageDialog, PressesAButton> {
 public:
  PressesAButton(std::vector<std::string>* labels, int answer) : labels_(labels), answer_(answer) {}

 protected:
  int OnInvoked(wxMessageDialog* box) const override {
    labels_->push_back(box->GetYesLabel().utf8_string());
    labels_->push_back(box->GetNoLabel().utf8_string());
    return answer_;
  }

 private:
  std::vector<std::string>* labels_;
  int answer_;
};

// A stop whose rest has not shown asks whether to wait or to reset now, with buttons that say so;
// each answer names its question.
TEST_F(MainWindowTest, TheBoxAboutARestThatHasNotShownOffersToWaitOrToResetNow) {
  Open();
  Report(Kind::Hold);
  for (const auto& [answer, call] : {std::pair<int, const char*>{wxID_YES, "ContinueToolpath 21"},
                                     {wxID_NO, "StopToolpath 22"}}) {
    SCOPED_TRACE(call);
    std::vector<std::string> labels;
    const int question = answer == wxID_YES ? 21 : 22;
    wxTEST_DIALOG(fake_->EmitRestUnshown(question, "The machine on /dev/ttyUSB0 has not shown that it came to rest.");
                  PumpFor(std::chrono::milliseconds(300)), PressesAButton(&labels, answer));
    EXPECT_EQ(labels, (std::vector<std::string>{"Wait", "Reset now"}));
    const std::string name = call;
    EXPECT_EQ(fake_->CallsOf(name.substr(0, name.find(' '))), std::vector<std::string>{call});
  }
}

// A question box closes itself, unanswered, once its question is no longer asked (the machine is
// heard again, the job ended); a question withdrawn before its box opened never shows one.
TEST_F(MainWindowTest, AQuestionBoxClosesOnceItsQuestionIsNoLongerAsked) {
  Open();
  Report(Kind::Idle);
  app_->AddToolpath("part.nc", "G0 X1\nG1 X2\n");
  ASSERT_TRUE(app_->RunCurrentToolpath());
  unexpected_.allowed.push_back("Feedwell");
  ActsInBoxes withdraw("Feedwell", [&] { fake_->EmitQuestionWithdrawn(6, "the machine on /dev/ttyUSB0 is heard again"); });
  fake_->Calls.clear();
  fake_->EmitMachineSilent(6, "Nothing has come from the machine on /dev/ttyUSB0 for 10 seconds; the job waits at line 2.");
  EXPECT_TRUE(PumpUntil([&] { return withdraw.Closed() == 1; }, std::chrono::seconds(20)));
  EXPECT_EQ(withdraw.LeftOpen(), 0) << "the box stayed open";
  EXPECT_EQ(withdraw.Opened(), 1);
  EXPECT_TRUE(fake_->CallsOf("ContinueToolpath").empty()) << "no answer";
  EXPECT_TRUE(fake_->CallsOf("StopToolpath").empty()) << "no answer";

  unexpected_.allowed.pop_back();
  fake_->EmitToolpathLineRefused({7, 2, "G1 X2", "Feed rate has not yet been set or is undefined. (error:22)", 0});
  fake_->EmitQuestionWithdrawn(7, "the job has ended");
  PumpFor(std::chrono::milliseconds(300));
  EXPECT_EQ(withdraw.Opened(), 1) << "a box opened for a question no longer asked";
  EXPECT_TRUE(fake_->CallsOf("StopToolpath").empty());
}

// Refusals and stops reach the user in the window, in one box when several come at once.
TEST_F(MainWindowTest, RefusalsAndStopsAreToldInTheWindow) {
  Open();
  Report(Kind::Run);
  fake_->EmitProgress(2, 4);
  frame_->OnTimer();
  EXPECT_GT(frame_->m_progressGauge->GetValue(), 0);
  wxString text;
  fake_->EmitToolpathStopped("The machine on /dev/ttyUSB0 was reset; the job stopped at line 7.");
  EXPECT_EQ(0, frame_->m_progressGauge->GetValue()) << "stopped, not finished";
  fake_->EmitCommandRefused("The machine refused \"G0 X999\": Jog target exceeds machine travel. Command ignored. (error:15)");
  wxTEST_DIALOG(PumpFor(std::chrono::milliseconds(300)), ReadsTheMessage(&text));
  EXPECT_EQ("The machine on /dev/ttyUSB0 was reset; the job stopped at line 7.\n\nThe machine refused \"G0 X999\": Jog "
            "target exceeds machine travel. Command ignored. (error:15)",
            text);
  fake_->Refusal = JobRefusal{3, "holds \"!\" outside a comment"};
  app_->AddToolpath("/jobs/bad.nc", "G0 X1\n");
  EXPECT_EQ("File load failed!", frame_->m_toolpathLabel->GetLabel());
  wxTEST_DIALOG(PumpFor(std::chrono::milliseconds(300)), ReadsTheMessage(&text));
  EXPECT_EQ("The toolpath /jobs/bad.nc was not loaded: line 3 holds \"!\" outside a comment.", text);
}

TEST_F(MainWindowTest, AnAlarmShowsWhatItMeansUntilTheMachineLeavesIt) {
  Open();
  Report(Kind::Idle);
  fake_->EmitAlarm("Hard limit");
  EXPECT_EQ("Ready", frame_->m_statusLabel->GetLabel()) << "until the state follows";
  fake_->EmitState(Kind::Alarm);
  EXPECT_EQ("Alarm: Hard limit", frame_->m_statusLabel->GetLabel());
  EXPECT_EQ(wxColour(255, 0, 0), frame_->m_statusLabel->GetForegroundColour());
  fake_->EmitAlarm("Homing fail");
  EXPECT_EQ("Alarm: Homing fail", frame_->m_statusLabel->GetLabel()) << "a new alarm in Alarm";
  fake_->EmitState(Kind::Idle);
  EXPECT_EQ("Ready", frame_->m_statusLabel->GetLabel());
  fake_->EmitState(Kind::Alarm);
  EXPECT_EQ("Alarm", frame_->m_statusLabel->GetLabel()) << "an alarm of unknown cause (the unlock message)";
}

// Grbl's check mode shows as Check, and takes the next job as Ready does once a job has ended.
TEST_F(MainWindowTest, CheckModeShowsAsCheckAndCutIsEnabledAfterItsJob) {
  Open();
  Report(Kind::Check);
  EXPECT_EQ("Check", frame_->m_statusLabel->GetLabel());
  app_->AddToolpath("part.nc", "G0 X1\n");
  EXPECT_TRUE(frame_->m_cutButton->IsEnabled());
  frame_->Click(frame_->m_cutButton);
  EXPECT_EQ(1u, fake_->CallsOf("RunToolpath").size()) << "a job runs in check mode";
  fake_->RunningToolpath = true;
  Report(Kind::Check);
  EXPECT_FALSE(frame_->m_cutButton->IsEnabled()) << "not while it runs";
  EXPECT_TRUE(frame_->m_abortButton->IsEnabled());
  fake_->RunningToolpath = false;
  fake_->EmitToolpathFinished();
  EXPECT_TRUE(frame_->m_cutButton->IsEnabled()) << "the state stayed Check; the job's end enables it";
}

// A controller that runs no jobs says only that.
TEST_F(MainWindowTest, CutOnAControllerThatRunsNoJobsSaysOnlyThat) {
  maker_ = [this](const std::wstring&) {
    fake_ = std::make_shared<FakeController>("TinyG");
    fake_->Kind.RunsToolpaths = false;
    enumerator_ = std::make_shared<FakeDeviceEnumerator>(devices_);
    return ControllerKit{fake_, enumerator_, L"TinyG"};
  };
  Open();
  Report(Kind::Idle);
  app_->AddToolpath("part.nc", "G0 X1\n");
  wxString text;
  wxTEST_DIALOG(frame_->Click(frame_->m_cutButton); PumpFor(std::chrono::milliseconds(300)), ReadsTheMessage(&text));
  EXPECT_EQ("This controller does not run toolpaths; the toolpath was not started.", text);
  EXPECT_FALSE(app_->IsRunPending());
  Report(Kind::Run);
  wxTEST_DIALOG(frame_->Click(frame_->m_cutButton); PumpFor(std::chrono::milliseconds(300)), ReadsTheMessage(&text));
  EXPECT_EQ("This controller does not run toolpaths; the toolpath was not started.", text) << "whatever its state";
}

// A machine file that cannot be read is told at the first tick, whole: which file, why, what
// Feedwell goes on with, how what the user had was kept and where, within the lines a notice is
// given, also for a machine named at some length.
TEST_F(MainWindowTest, AnUnreadableMachineFileIsToldWholeInItsBox) {
  const std::string name = "Shapeoko 4 XXL (HDZ, 65 mm router).ini";
  wxString text;
  wxTEST_DIALOG(
      {
        Open("", "[Dimensions\nX=5\n", {{"USB Serial", 0, "/dev/ttyUSB0"}}, name);
        PumpFor(std::chrono::milliseconds(500));
      },
      ReadsTheMessage(&text));
  const std::string shown = text.utf8_string();
  EXPECT_EQ(std::string::npos, shown.find("\xe2\x80\xa6")) << "cut: " << shown;
  for (const std::string& part : {"The machine file " + name + " was not read: it could not be parsed",
                                  std::string("Feedwell goes on with the machine settings it had"),
                                  std::string(".unreadable-"), DataPath("Machines")}) {
    EXPECT_NE(std::string::npos, shown.find(part)) << shown;
  }
}
