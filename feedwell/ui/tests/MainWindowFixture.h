#pragma once
// The fixture of the window tests: a program folder of its own, interprocess names of its own, a
// core whose controller factory makes a recording fake controller and a fixed device list, and
// the real main window on it. A modal dialog that a test does not expect fails the test instead of
// waiting for a click that never comes.

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/timer.h>

#include "feedwell/core/FeedwellApp.h"
#include "feedwell/ui/wxFittedText.h"
#include "feedwell/ui/wxMainFrame.h"
#include "testing/FakeController.h"
#include "testing/FakeDeviceEnumerator.h"
#include "testing/GrblFake.h"
#include "testing/InterprocessIsolation.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TemporaryFolder.h"

// wxDynamicCast casts before it checks, which the undefined-behaviour sanitizer rightly flags.
template <typename T>
T* As(wxWindow* window) {
  return window->IsKindOf(wxCLASSINFO(T)) ? static_cast<T*>(window) : nullptr;
}

// The first control of that kind below top (with that label, when one is given).
template <typename T>
T* Find(wxWindow* top, const wxString& label = wxString()) {
  for (wxWindow* child : top->GetChildren()) {
    if (auto* found = As<T>(child); found && (label.empty() || found->GetLabel() == label)) return found;
    if (T* deeper = Find<T>(child, label)) return deeper;
  }
  return nullptr;
}

// Refuses every modal dialog that no expectation of the test took, unless the test lets dialogs
// of that title run for real.
class UnexpectedDialogs : public wxModalDialogHook {
 public:
  UnexpectedDialogs() { Register(); }
  ~UnexpectedDialogs() override { Unregister(); }
  std::vector<wxString> allowed;

 protected:
  int Enter(wxDialog* dialog) override {
    for (const wxString& title : allowed)
      if (dialog->GetTitle() == title) return wxID_NONE;
    auto* box = As<wxMessageDialog>(dialog);
    ADD_FAILURE() << "unexpected modal dialog '" << dialog->GetTitle().utf8_string() << "'"
                  << (box ? ": " + box->GetMessage().utf8_string() : std::string());
    return wxID_CANCEL;
  }
  void Exit(wxDialog*) override {}
};

// Answers a message box with the answer (OK unless told) and keeps its text.
class ReadsTheMessage : public wxExpectModalBase<wxMessageDialog, ReadsTheMessage> {
 public:
  explicit ReadsTheMessage(wxString* text, int answer = wxID_OK) : text_(text), answer_(answer) {}

 protected:
  int OnInvoked(wxMessageDialog* box) const override {
    *text_ = box->GetMessage();
    return answer_;
  }

 private:
  wxString* text_;
  int answer_;
};

// Answers each modal box of a title with keys typed through the X server, as a user does, once
// the box shows (while its own loop runs, from a thread of its own).
class AnswersWithKeys : public wxModalDialogHook {
 public:
  AnswersWithKeys(wxString title, std::string keys);
  ~AnswersWithKeys() override;
  // The boxes whose answer has been typed so far.
  int Answered() const { return answered_; }

 protected:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog*) override {}

 private:
  wxString title_;
  std::string keys_;
  std::atomic<int> answered_{0};
  std::vector<std::future<void>> typing_;
};

// Runs a test's step inside the loop of each modal box with the title, once it is open, and notes
// the text of each message box. A box is answered at once, unshown, when answer (given its text)
// says how; a box still open ten seconds later is ended as its Cancel button ends it, and counted.
class ActsInBoxes : public wxModalDialogHook {
 public:
  using Answer = std::function<int(const wxString& text)>;
  ActsInBoxes(wxString title, std::function<void()> act, Answer answer = {});
  ~ActsInBoxes() override;
  int Opened() const { return opened_; }
  int Closed() const { return closed_; }
  int LeftOpen() const { return leftOpen_; }
  const std::vector<std::string>& Texts() const { return texts_; }

 protected:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog* dialog) override;

 private:
  wxString title_;
  std::function<void()> act_;
  Answer answer_;
  wxTimer overdue_;
  wxDialog* open_ = nullptr;
  int opened_ = 0;
  int closed_ = 0;
  int leftOpen_ = 0;
  std::vector<std::string> texts_;
};

// The main window with its protected controls made reachable.
class MainWindowProbe : public wxMainFrame {
 public:
  using wxMainFrame::wxMainFrame;
  using wxFormBuilderMainFrame::m_abortButton;
  using wxFormBuilderMainFrame::m_areaPreviewButton;
  using wxFormBuilderMainFrame::m_browseButton;
  using wxFormBuilderMainFrame::m_cutButton;
  using wxFormBuilderMainFrame::m_enterCoordinatesButton;
  using wxFormBuilderMainFrame::m_feedPanel;
  using wxFormBuilderMainFrame::m_feedPlusButton;
  using wxFormBuilderMainFrame::m_feedValue;
  using wxFormBuilderMainFrame::m_homingButton;
  using wxFormBuilderMainFrame::m_jogStepChoice;
  using wxFormBuilderMainFrame::m_jogXMinusButton;
  using wxFormBuilderMainFrame::m_jogXPlusButton;
  using wxFormBuilderMainFrame::m_jogYMinusButton;
  using wxFormBuilderMainFrame::m_jogYPlusButton;
  using wxFormBuilderMainFrame::m_jogZDownButton;
  using wxFormBuilderMainFrame::m_jogZUpButton;
  using wxFormBuilderMainFrame::m_notebook;
  using wxFormBuilderMainFrame::m_pathPreviewButton;
  using wxFormBuilderMainFrame::m_portChoice;
  using wxFormBuilderMainFrame::m_positionUnit;
  using wxFormBuilderMainFrame::m_progressGauge;
  using wxFormBuilderMainFrame::m_refreshButton;
  using wxFormBuilderMainFrame::m_remainingCaption;
  using wxFormBuilderMainFrame::m_remainingValue;
  using wxFormBuilderMainFrame::m_resetDefaultOriginButton;
  using wxFormBuilderMainFrame::m_spindlePanel;
  using wxFormBuilderMainFrame::m_statusLabel;
  using wxFormBuilderMainFrame::m_toolpathLabel;
  using wxFormBuilderMainFrame::m_touchPlateButton;
  using wxFormBuilderMainFrame::m_xValue;
  using wxFormBuilderMainFrame::m_yValue;
  using wxFormBuilderMainFrame::m_zValue;
  using wxFormBuilderMainFrame::m_xyOriginHereButton;
  using wxFormBuilderMainFrame::m_zOriginHereButton;
  using wxMainFrame::ConsoleWindow;
  using wxMainFrame::DriveToWindow;
  // One tick of the poll timer.
  using wxMainFrame::OnTimer;
  void Click(wxWindow* control);
  void Menu(const wxString& label);
};

class MainWindowTest : public ::testing::Test {
 protected:
  MainWindowTest();
  ~MainWindowTest() override;

  static constexpr const char* kMachineFile =
      "[Dimensions]\nX=300\nY=200\nZ=50\n[Homing]\nEnabled=true\nXPosition=290\nYPosition=190\n"
      "ZPosition=45\nZTouchPlateEnabled=true\nZTouchPlateThickness=1.5\n[Motion]\nJogFeedrate=20\n"
      "FeedRateOverrideEnabled=true\nSpindleSpeedOverrideEnabled=true\n";

  // Writes the settings and machine files, makes the core and shows the main window on it.
  void Open(const std::string& setupLines = "", const std::string& machineFile = kMachineFile,
            std::vector<FakeDeviceEnumerator::Entry> devices = {{"USB Serial", 0, "/dev/ttyUSB0"}},
            const std::string& machineFileName = "Machine.ini");
  // The fake reports the machine connected and in the given state.
  void Report(MachineStateKind state, bool connected = true);
  std::string SettingsText() const;
  std::string MachineText() const;
  std::string DataPath(const std::string& relative) const;
  // Runs the dialog modally for real; inside its loop, once it is shown, runs act.
  int RunModal(wxDialog& dialog, std::function<void()> act);
  static void PressEscape(wxWindow* window);
  // The main window has been closed: it is gone, or goes at the next idle time.
  bool FrameClosed() const;
  // Destroys the main window and the core (once). A fixture whose machines are members of its own
  // calls it from its destructor, so that no port closes under the window.
  void CloseWindowAndCore();

  TemporaryFolder home_;
  ScopedEnvironment environment_;
  InterprocessIsolation interprocess_;
  UnexpectedDialogs unexpected_;
  std::vector<FakeDeviceEnumerator::Entry> devices_;
  std::shared_ptr<FakeController> fake_;
  std::shared_ptr<FakeDeviceEnumerator> enumerator_;
  std::unique_ptr<FeedwellApp> app_;
  MainWindowProbe* frame_ = nullptr;
  // Makes the controllers; empty: the recording fake with devices_.
  ControllerMaker maker_;
  // What the port watcher of the window sees.
  std::set<std::string> ports_;
};

// The main window over the real Grbl 1.1 controller, connected to the Grbl fake on a pseudo-terminal.
class GrblFakeWindowTest : public MainWindowTest {
 protected:
  GrblFakeWindowTest();
  // The window and the core go before the machine they are connected to: a port that closes
  // under them is a lost connection, told in a box.
  ~GrblFakeWindowTest() override;
  // The machine is connected and idle.
  bool Ready() const;
  // Ready, and every line sent to the machine has been answered. The machine reports Idle before
  // it has answered the controller's start-up lines ("$$", "$G", "$#") and while it answers those
  // of a jog: a test that counts the lines the machine takes counts from here.
  bool Settled() const;

  GrblFake grbl_;
};
