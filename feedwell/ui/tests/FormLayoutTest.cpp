// Every form, shown as GTK lays it out: nothing clipped, nothing overlapping, every control at least
// its best size. The handlers of the forms let every event pass on.
#include <memory>

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/notebook.h>

#include "feedwell/ui/ConsoleDialog.h"
#include "feedwell/ui/wxFormBuilderDriveToDlg.h"
#include "feedwell/ui/wxFormBuilderMachineConfigDlg.h"
#include "feedwell/ui/wxFormBuilderMainFrame.h"
#include "feedwell/ui/wxFormBuilderNewPresetForm.h"
#include "feedwell/ui/wxFormBuilderSettingsDlg.h"
#include "feedwell/ui/wxHelpAboutBaseDlg.h"
#include "feedwell/ui/wxLicenceBaseDlg.h"
#include "feedwell/ui/wxStyledTextView.h"
#include "testing/wx/WxTestHelpers.h"

namespace {

// Ownership for windows made with new: a shown top-level window may still have events waiting, and
// wx's Destroy puts off the deletion until those are handled, where a plain delete would pull the
// window out from under them.
struct Destroyer {
  void operator()(wxWindow* window) const { window->Destroy(); }
};
template <typename T>
using WindowPtr = std::unique_ptr<T, Destroyer>;

// Adds one non-fatal failure for each problem found, so a single run lists them all, and the
// caller's SCOPED_TRACE tells which page or dialog each belongs to. The window has to be shown
// already and is settled first, since sizes read before GTK has laid it out would mean nothing.
void ExpectSoundLayout(wxWindow* window) {
  SettleWindow(window);
  for (const std::string& problem : FindLayoutProblems(window)) ADD_FAILURE() << problem;
}

class MainForm : public wxFormBuilderMainFrame {
 public:
  MainForm()
      : wxFormBuilderMainFrame(nullptr, wxID_ANY, "Feedwell", wxDefaultPosition, wxSize(800, 480),
                               wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL) {}
  // The pointers handed out here are borrowed: the controls belong to the form and go when it is
  // destroyed.
  wxNotebook* Notebook() const { return m_notebook; }
  wxChoice* JogStepChoice() const { return m_jogStepChoice; }
  wxButton* Browse() const { return m_browseButton; }
};

}  // namespace

TEST(MainFormLayout, KeepsItsFixedSizeAndFitsEveryControlOnBothPages) {
  WindowPtr<MainForm> frame(new MainForm);
  frame->Show();
  // Read before any page is selected. With the minimum and the maximum both equal to it, the user
  // cannot resize the window; 800 by 480 is only a lower bound, so a larger size passes too.
  const wxSize fixed = frame->GetSize();
  EXPECT_EQ(fixed, frame->GetMinSize());
  EXPECT_EQ(fixed, frame->GetMaxSize());
  EXPECT_GE(fixed.x, 800);
  EXPECT_GE(fixed.y, 480);
  // The bare form offers no jog steps, so the layout below is judged with this list empty.
  EXPECT_TRUE(frame->JogStepChoice()->IsEmpty());
  for (size_t page = 0; page < frame->Notebook()->GetPageCount(); ++page) {
    SCOPED_TRACE(page);
    // A notebook shows only its selected page, so each page is selected before it is settled,
    // measured and captured.
    frame->Notebook()->SetSelection(page);
    ExpectSoundLayout(frame.get());
    EXPECT_TRUE(SaveScreenshot(frame.get(), ScreenshotFolder() + "/form-main-" + std::to_string(page) + ".png"));
  }
}

TEST(MainFormLayout, FormHandlersLetEveryEventPassOn) {
  WindowPtr<MainForm> frame(new MainForm);
  wxCommandEvent click(wxEVT_BUTTON, frame->Browse()->GetId());
  click.SetEventObject(frame->Browse());
  // ProcessEvent returns only after the handlers have run, so the flag can be read at once. wx
  // clears it before calling a handler, so it is true only if the handler that ran last called
  // Skip.
  frame->Browse()->GetEventHandler()->ProcessEvent(click);
  EXPECT_TRUE(click.GetSkipped());
}

TEST(DialogFormLayout, EveryDialogFitsItsControls) {
  const struct {
    // Used both in the failure trace and in the screenshot's file name: "drive-to" gives
    // form-drive-to.png.
    const char* name;
    // A factory rather than a window, so that each dialog is created in its own turn and given up
    // before the next one is made.
    std::function<wxDialog*()> make;
  } cases[] = {
      {"console", [] { return new ConsoleDialog(nullptr, wxID_ANY, "Console", wxDefaultPosition, wxSize(300, 480)); }},
      {"drive-to",
       [] {
         return new wxFormBuilderDriveToDlg(nullptr, wxID_ANY, "Drive To Coordinates", wxDefaultPosition,
                                            wxSize(480, 329));
       }},
      {"new preset",
       [] {
         return new wxFormBuilderNewPresetForm(nullptr, wxID_ANY, "New Preset Name", wxDefaultPosition,
                                               wxSize(243, 176));
       }},
      {"settings",
       [] { return new wxFormBuilderSettingsDlg(nullptr, wxID_ANY, "Settings", wxDefaultPosition, wxSize(355, 240)); }},
      {"machine configuration",
       [] {
         return new wxFormBuilderMachineConfigDlg(nullptr, wxID_ANY, "Machine Configuration", wxDefaultPosition,
                                                  wxSize(800, 480));
       }},
      {"about",
       [] { return new wxHelpAboutBaseDlg(nullptr, wxID_ANY, "About Feedwell", wxDefaultPosition, wxSize(400, 240)); }},
      {"licences",
       [] { return new wxLicenceBaseDlg(nullptr, wxID_ANY, "Licenses", wxDefaultPosition, wxSize(480, 480)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WindowPtr<wxDialog> dialog(c.make());
    // Show and not ShowModal, which would block the loop until somebody closed the dialog.
    dialog->Show();
    ExpectSoundLayout(dialog.get());
    EXPECT_TRUE(SaveScreenshot(dialog.get(), ScreenshotFolder() + "/form-" + std::string(c.name) + ".png"));
  }
}

// The console's and the licences' view keeps the font and colours of its kind of control, looked up
// once rather than for each paint, and again when the system's colours change.
TEST(StyledTextViewLook, PaintsWithTheFontAndColoursOfAPlainStyledTextControl) {
  WindowPtr<wxFrame> frame(new wxFrame(nullptr, wxID_ANY, "views"));
  // The reference for the comparison. Both views are children of the frame, which deletes them, so
  // they are held by raw pointers.
  auto* plain = new wxStyledTextCtrl(frame.get(), wxID_ANY);
  auto* view = new wxStyledTextView(frame.get(), wxID_ANY);
  frame->Show();
  SettleWindow(frame.get());
  // Round 0 checks the look as first created, and round 1 the look after the colour change sent at
  // the end of round 0.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(view->GetFont(), plain->GetFont());
    EXPECT_EQ(view->GetForegroundColour(), plain->GetForegroundColour());
    EXPECT_EQ(view->GetBackgroundColour(), plain->GetBackgroundColour());
    wxSysColourChangedEvent changed;
    view->GetEventHandler()->ProcessEvent(changed);
  }
}
