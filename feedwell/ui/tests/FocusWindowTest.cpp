// The keys typed in the main window and in the drive-to dialog, as a user types them (through the X
// server), over the real Grbl 1.1 controller and the Grbl fake on a pseudo-terminal: a key stops or
// moves the machine only from a control that the user has put the focus on with the keyboard.
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/notebook.h>
#include <wx/spinctrl.h>

#include "feedwell/ui/tests/MainWindowFixture.h"
#include "feedwell/ui/wxDriveToDialog.h"
#include "testing/wx/WxTestHelpers.h"

namespace {

using namespace std::chrono_literals;

// Cancels the file chooser with Escape, typed into it once it shows.
class CancelsTheFileChooser : public wxModalDialogHook {
 public:
  CancelsTheFileChooser() { Register(); }
  ~CancelsTheFileChooser() override { Unregister(); }
  bool Cancelled() const { return typed_.valid() && typed_.wait_for(0s) == std::future_status::ready; }

 protected:
  int Enter(wxDialog* dialog) override {
    // The chooser's ShowModal and the dialog's under it both call the hook.
    if (!dialog->IsKindOf(wxCLASSINFO(wxFileDialog)) || typed_.valid()) return wxID_NONE;
    typed_ = std::async(std::launch::async, [] { EXPECT_TRUE(SendKeysTo("Open Toolpath File", "Escape")); });
    return wxID_NONE;
  }
  void Exit(wxDialog*) override {}

 private:
  std::future<void> typed_;
};

class FocusWindowTest : public GrblFakeWindowTest {
 protected:
  FocusWindowTest() {
    EXPECT_TRUE(PumpUntil([&] { return Settled(); }, 30s)) << "the machine is connected, idle and has answered";
    grbl_.SetMotionTime(20s);
    grbl_.SetHoldTime(200ms);
  }

  // A job that keeps the machine moving for the whole test, and runs.
  void StartLongJob() {
    app_->AddToolpath("/jobs/long.nc", "G1 X50 F100\nG1 X60\n");
    ASSERT_TRUE(PumpUntil([&] { return frame_->m_cutButton->IsEnabled(); }));
    frame_->m_notebook->SetSelection(1);
    SettleWindow(frame_);
    // As the user starts it: a click.
    ASSERT_TRUE(SendClick(frame_->m_cutButton));
    ASSERT_TRUE(PumpUntil([&] { return Moving(); }));
  }

  bool Moving() const { return app_->GetController()->IsRunningToolpath() && grbl_.InMotion(); }

  // The keys a user presses by chance, typed into the window that is active; the machine is not
  // stopped by them.
  void ExpectNoKeyStops(const std::string& where) {
    for (const char* key : {"space", "Return", "KP_Enter"}) {
      ASSERT_TRUE(SendKeys(key));
      PumpFor(300ms);
      EXPECT_TRUE(grbl_.ResetsAtLine().empty()) << key << " " << where;
      EXPECT_TRUE(Moving()) << key << " " << where;
    }
  }

  // Tab until the focus is on the control (the window's controls are fewer than the presses).
  bool TabTo(wxWindow* control) {
    for (int i = 0; i < 40 && wxWindow::FindFocus() != control; ++i) {
      if (!SendKeys("Tab")) return false;
      PumpFor(50ms);
    }
    return wxWindow::FindFocus() == control;
  }
};

// "Cut Now!" clicked is disabled as its job starts: the focus goes to the notebook's tabs, not
// to "ABORT!", and no key then stops the machine.
TEST_F(FocusWindowTest, NoKeyStopsTheJobThatCutNowStarted) {
  StartLongJob();
  EXPECT_EQ(frame_->m_notebook, wxWindow::FindFocus());
  ExpectNoKeyStops("after Cut Now!");
}

// A file chooser or a box that closes during a job gives the focus back to no control that stops
// or moves the machine, also when the user had put it on "ABORT!" before.
TEST_F(FocusWindowTest, NoKeyStopsTheMachineAfterTheFileChooserOrABoxClosesDuringAJob) {
  StartLongJob();
  ASSERT_TRUE(TabTo(frame_->m_abortButton));
  // GTK's file chooser has no title yet when it is about to show.
  unexpected_.allowed.push_back("");
  {
    CancelsTheFileChooser cancel;
    ASSERT_TRUE(SendKeys("ctrl+o"));
    ASSERT_TRUE(PumpUntil([&] { return cancel.Cancelled(); }));
    PumpFor(500ms);
  }
  EXPECT_NE(frame_->m_abortButton, wxWindow::FindFocus());
  ExpectNoKeyStops("after the file chooser");

  ASSERT_TRUE(TabTo(frame_->m_abortButton));
  unexpected_.allowed.push_back("Feedwell");
  {
    AnswersWithKeys dismiss("Feedwell", "Return");
    app_->ErrorMessage(L"Something to read.");
    ASSERT_TRUE(PumpUntil([&] { return dismiss.Answered() == 1; }));
    PumpFor(500ms);
  }
  EXPECT_NE(frame_->m_abortButton, wxWindow::FindFocus());
  ExpectNoKeyStops("after a box");
}

// The focus that the user moves to "ABORT!" with the keyboard stays there: Space stops the machine.
TEST_F(FocusWindowTest, TabToAbortThenSpaceStopsTheMachine) {
  StartLongJob();
  ASSERT_TRUE(TabTo(frame_->m_abortButton));
  ASSERT_TRUE(SendKeys("space"));
  EXPECT_TRUE(PumpUntil([&] { return !grbl_.ResetsAtLine().empty(); }));
}

// A jog button focused on purpose is disabled while the machine jogs: the focus goes to the
// notebook's tabs, where Space jogs no more.
TEST_F(FocusWindowTest, AJogButtonDisabledByItsJogGivesTheFocusToTheTabs) {
  grbl_.SetMotionTime(2s);
  ASSERT_TRUE(TabTo(frame_->m_jogXPlusButton));
  ASSERT_TRUE(SendKeys("space"));
  ASSERT_TRUE(PumpUntil([&] { return !frame_->m_jogXPlusButton->IsEnabled(); }));
  EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == frame_->m_notebook; }, 5s));
  // The jog's lines are all answered before they are counted.
  ASSERT_TRUE(PumpUntil([&] { return frame_->m_jogXPlusButton->IsEnabled() && Settled(); }, 20s));
  const size_t lines = grbl_.LineCount();
  ASSERT_TRUE(SendKeys("space"));
  PumpFor(500ms);
  EXPECT_EQ(lines, grbl_.LineCount()) << "a second jog went out";
}

// In the drive-to dialog Enter in a target field drives nowhere, a click leaves no focus on "Go",
// and no key stops the machine from "Abort!", also once the dialog is shown again; Tab to "Abort!"
// and Space stop it.
TEST_F(FocusWindowTest, NoKeyDrivesOrStopsTheMachineFromTheDriveToDialogUnlessTabbedTo) {
  frame_->Click(frame_->m_enterCoordinatesButton);
  wxDriveToDialog* driveTo = frame_->DriveToWindow;
  ASSERT_TRUE(driveTo);
  SettleWindow(driveTo);
  wxButton* go = Find<wxButton>(driveTo, "Go");
  wxButton* abort = Find<wxButton>(driveTo, "Abort!");
  // The first target field is X.
  auto* x = Find<wxSpinCtrlDouble>(driveTo);
  ASSERT_TRUE(go && abort && x);

  ASSERT_TRUE(SendClick(x));
  ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == x || x->HasFocus(); }));
  size_t lines = grbl_.LineCount();
  ASSERT_TRUE(SendText("5"));
  for (const char* key : {"Return", "KP_Enter"}) {
    ASSERT_TRUE(SendKeys(key));
    PumpFor(500ms);
    EXPECT_EQ(lines, grbl_.LineCount()) << key << " drove the machine";
  }

  ASSERT_TRUE(SendClick(go));
  ASSERT_TRUE(PumpUntil([&] { return grbl_.InMotion(); }));
  EXPECT_NE(go, wxWindow::FindFocus());
  ASSERT_TRUE(abort->IsEnabled());
  for (int shown = 0; shown < 2; ++shown) {
    // The drive's lines are all answered (the machine takes them as it moves) before they are
    // counted.
    ASSERT_TRUE(PumpUntil([&] { return !app_->GetController()->HoldsLines(); }));
    lines = grbl_.LineCount();
    for (const char* key : {"space", "Return"}) {
      ASSERT_TRUE(SendKeys(key));
      PumpFor(300ms);
      EXPECT_TRUE(grbl_.ResetsAtLine().empty()) << key;
      EXPECT_EQ(lines, grbl_.LineCount()) << key << " drove the machine again";
    }
    EXPECT_NE(abort, wxWindow::FindFocus());
    EXPECT_NE(go, wxWindow::FindFocus());
    // Closed and shown again, with the focus where it was.
    ASSERT_TRUE(TabTo(abort));
    driveTo->Close();
    PumpFor(300ms);
    frame_->Click(frame_->m_enterCoordinatesButton);
    SettleWindow(driveTo);
  }
  ASSERT_TRUE(TabTo(abort));
  ASSERT_TRUE(SendKeys("space"));
  EXPECT_TRUE(PumpUntil([&] { return !grbl_.ResetsAtLine().empty(); }));
}

}  // namespace
