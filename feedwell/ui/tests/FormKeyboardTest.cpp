// The main form's accelerators, typed as a user types them (through the X server's input), and the
// harness's own promise that a wx assert fails the test instead of opening a dialog.
#include <string>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "feedwell/ui/wxFormBuilderMainFrame.h"
#include "testing/wx/WxTestHelpers.h"

namespace {

class CountingForm : public wxFormBuilderMainFrame {
 public:
  explicit CountingForm(const wxString& title)
      : wxFormBuilderMainFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxSize(800, 480),
                               wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL) {}
  int loads = 0;
  int helps = 0;

 protected:
  void OnLoadToolpath(wxCommandEvent&) override { ++loads; }
  void OnHelpContents(wxCommandEvent&) override { ++helps; }
};

}  // namespace

TEST(MainFormKeyboard, CtrlOLoadsAToolpathAndF1OpensTheHelp) {
  auto* form = new CountingForm("AcceleratorTest");
  form->Show();
  SettleWindow(form);
  ASSERT_TRUE(SendKeysTo("AcceleratorTest", "ctrl+o"));
  EXPECT_TRUE(PumpUntil([form] { return form->loads == 1; }));
  ASSERT_TRUE(SendKeysTo("AcceleratorTest", "F1"));
  EXPECT_TRUE(PumpUntil([form] { return form->helps == 1; }));
  EXPECT_EQ(1, form->loads);
  form->Destroy();
}

TEST(WindowTestHarness, AWxAssertFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(wxFAIL_MSG("deliberate"), "deliberate");
}
