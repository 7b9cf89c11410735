// The main window's DE-3 controls over the DE-3 controller on the simulated device library.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/testing.h>
#include <wx/tglbtn.h>

#include "feedwell/controllers/RolandController.h"
#include "feedwell/controllers/RolandDeviceEnumerator.h"
#include "feedwell/ui/tests/MainWindowFixture.h"
#include "testing/RecordingPrintSpooler.h"
#include "testing/de3sim/SimulatorEnvironment.h"
#include "testing/wx/WxTestHelpers.h"

namespace {

class RolandWindowTest : public MainWindowTest {
 protected:
  RolandWindowTest() {
    simulator_.Sim().SetDevices({"DE-3"});
    maker_ = [this](const std::wstring&) {
      return ControllerKit{std::make_shared<RolandController>(spooler_), std::make_shared<RolandDeviceEnumerator>(),
                           L"Roland"};
    };
  }

  void OpenConnected() {
    Open();
    ASSERT_TRUE(PumpUntil([this] {
      MachineState state;
      app_->GetMachineState(state);
      return state.Connected && state.State == MachineStateKind::Idle;
    })) << "the simulated DE-3 did not come up";
  }

  SimulatorEnvironment simulator_;
  std::shared_ptr<RecordingPrintSpooler> spooler_ = std::make_shared<RecordingPrintSpooler>();
};

}  // namespace

TEST_F(RolandWindowTest, ShowsTheDeviceControlsInsteadOfTheRemainingTime) {
  OpenConnected();
  for (wxWindow* shown : {static_cast<wxWindow*>(frame_->m_pathPreviewButton),
                          static_cast<wxWindow*>(frame_->m_areaPreviewButton)})
    EXPECT_TRUE(shown->IsShown());
  EXPECT_FALSE(frame_->m_remainingValue->IsShown());
}

TEST_F(RolandWindowTest, CutInPreviewModeAsksFirstAndSwitchesToCutOnYes) {
  OpenConnected();
  simulator_.Sim().SetOperationMode(1);  // the device's path preview
  app_->AddToolpath("part.nc", "G0 X1\n");
  wxTEST_DIALOG(frame_->Click(frame_->m_cutButton), wxExpectModal<wxMessageDialog>(wxNO));
  EXPECT_EQ(1, simulator_.Sim().OperationMode()) << "No leaves the mode as it was";
  EXPECT_TRUE(spooler_->Steps(0).empty());
  wxTEST_DIALOG(frame_->Click(frame_->m_cutButton), wxExpectModal<wxMessageDialog>(wxYES));
  EXPECT_EQ(0, simulator_.Sim().OperationMode()) << "Yes switches the device to cut";
  EXPECT_TRUE(PumpUntil([this] { return !spooler_->Steps(0).empty(); })) << "the job was not spooled";
}

// The question asks about a job that can be cut: a device that runs meanwhile (a job started from
// the queue) closes it unanswered, and stays in its mode.
TEST_F(RolandWindowTest, TheCutQuestionGivesWayToAJobThatStartedMeanwhile) {
  OpenConnected();
  simulator_.Sim().SetOperationMode(1);  // the device's path preview
  app_->AddToolpath("part.nc", "G0 X1\n");
  unexpected_.allowed.push_back("Feedwell");
  ActsInBoxes boxes("Feedwell", [&] { simulator_.Sim().SetStatus(0x800); });
  frame_->Click(frame_->m_cutButton);
  EXPECT_EQ(1, boxes.Closed());
  EXPECT_EQ(0, boxes.LeftOpen()) << "the box stayed open";
  EXPECT_EQ(1, simulator_.Sim().OperationMode()) << "switched to cut while the device runs";
  EXPECT_TRUE(spooler_->Steps(0).empty());
}

TEST_F(RolandWindowTest, APreviewThatTheDeviceRefusesIsReported) {
  OpenConnected();
  app_->AddToolpath("part.nc", "G0 X1\n");
  simulator_.Sim().Fail(de3sim::Call::SetOperationMode);
  wxTEST_DIALOG(frame_->Click(frame_->m_pathPreviewButton),
                wxExpectModal<wxMessageDialog>(wxOK).Describe("Could not change operational mode"));
  EXPECT_TRUE(spooler_->Steps(0).empty());
}

namespace {

// Answers every message box with OK and counts them.
class CountingMessageBoxes : public wxModalDialogHook {
 public:
  CountingMessageBoxes() { Register(); }
  ~CountingMessageBoxes() override { Unregister(); }
  int count = 0;

 protected:
  int Enter(wxDialog* dialog) override {
    if (!dialog->IsKindOf(wxCLASSINFO(wxMessageDialog))) return wxID_NONE;
    ++count;
    return wxID_OK;
  }
  void Exit(wxDialog*) override {}
};

}  // namespace

TEST_F(RolandWindowTest, AJobTheSpoolerRefusesIsReportedOnce) {
  OpenConnected();
  spooler_->FailAt(RecordingPrintSpooler::Step::CreateJob, "no paper");
  app_->AddToolpath("part.nc", "G0 X1\n");
  CountingMessageBoxes boxes;
  frame_->Click(frame_->m_cutButton);
  EXPECT_TRUE(PumpUntil([&] { return boxes.count > 0; })) << "the failed job was not reported";
  PumpFor(std::chrono::milliseconds(500));
  EXPECT_EQ(boxes.count, 1);
}
