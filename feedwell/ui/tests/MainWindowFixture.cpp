/*
 * Implements the dialog hooks and fixtures that run the real main window under test. The hooks
 * register themselves on construction, pick dialogs by title and either answer them or let them
 * show while a test step works inside their loop. Open writes the settings, then builds the core
 * and the window on it; Report feeds machine states through the fake controller. Teardown goes the
 * other way, window first and core last.
 */
#include "feedwell/ui/tests/MainWindowFixture.h"

#include <algorithm>

#include <wx/app.h>
#include <wx/menu.h>

#include "feedwell/core/ControllerFactory.h"
#include "feedwell/core/ipc/MachineStateMemory.h"
#include "feedwell/core/ipc/MessageQueue.h"
#include "feedwell/ui/ModalDialogTracker.h"
#include "testing/wx/WxTestHelpers.h"

AnswersWithKeys::AnswersWithKeys(wxString title, std::string keys) : title_(std::move(title)), keys_(std::move(keys)) {
  Register();
}

// The futures come from std::async, so destroying typing_ waits for typing that still runs. It is
// declared last and thus goes first, while the title and keys the thread reads still exist.
AnswersWithKeys::~AnswersWithKeys() { Unregister(); }

int AnswersWithKeys::Enter(wxDialog* dialog) {
  // wxID_NONE means this hook has no answer, so the dialog is shown unless another hook answers
  // it.
  if (dialog->GetTitle() != title_) return wxID_NONE;
  // The box shows once this returns; the typing waits until it does.
  typing_.push_back(std::async(std::launch::async, [this] {
    EXPECT_TRUE(SendKeysTo(title_.utf8_string(), keys_)) << "typing into '" << title_.utf8_string() << "'";
    ++answered_;
  }));
  return wxID_NONE;
}

ActsInBoxes::ActsInBoxes(wxString title, std::function<void()> act, Answer answer)
    : title_(std::move(title)), act_(std::move(act)), answer_(std::move(answer)) {
  // Fires only for a box that Exit has not reported closed in time; ending it lets the blocked
  // test go on.
  overdue_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    ++leftOpen_;
    if (open_) ModalDialogTracker::Cancel(open_);
  });
  Register();
}

ActsInBoxes::~ActsInBoxes() { Unregister(); }

int ActsInBoxes::Enter(wxDialog* dialog) {
  if (dialog->GetTitle() != title_) return wxID_NONE;
  // Only message boxes carry a text; another dialog adds an empty entry, so texts_ keeps one entry
  // for each box met.
  const auto* box = As<wxMessageDialog>(dialog);
  const wxString text = box ? box->GetMessage() : wxString();
  texts_.push_back(text.utf8_string());
  if (answer_) {
    // A box answered here is never shown: its text is noted, but it does not count as opened and
    // act_ does not run.
    if (const int id = answer_(text); id != wxID_NONE) return id;
  }
  ++opened_;
  open_ = dialog;
  // Queued: it runs in the box's own loop.
  wxTheApp->CallAfter(act_);
  overdue_.StartOnce(10000);
  return wxID_NONE;
}

void ActsInBoxes::Exit(wxDialog* dialog) {
  // Other dialogs end here too, such as one opened by act_ inside the box; they must not stop the
  // timer of the box being watched.
  if (dialog != open_) return;
  ++closed_;
  open_ = nullptr;
  overdue_.Stop();
}

void MainWindowProbe::Click(wxWindow* control) {
  wxCommandEvent click(wxEVT_BUTTON, control->GetId());
  click.SetEventObject(control);
  control->GetEventHandler()->ProcessEvent(click);
}

void MainWindowProbe::Menu(const wxString& label) {
  // The label must name an item of the File menu, since the id found here is used to reach that
  // menu.
  const int id = GetMenuBar()->FindMenuItem("File", label);
  wxCommandEvent pick(wxEVT_MENU, id);
  pick.SetEventObject(GetMenuBar()->FindItem(id)->GetMenu());
  GetMenuBar()->FindItem(id)->GetMenu()->ProcessEvent(pick);
}

MainWindowTest::MainWindowTest() {
  environment_.SetHome(home_.Native());
  // As in the program, every poll looks at the queue and publishes the machine's state.
  EXPECT_TRUE(CreateMessageQueue());
  EXPECT_TRUE(CreateMachineStateMemory());
}

MainWindowTest::~MainWindowTest() { CloseWindowAndCore(); }

void MainWindowTest::CloseWindowAndCore() {
  // The test is over: a box now is refused and counted, never left waiting for an answer.
  unexpected_.allowed.clear();
  // Destroy only schedules the deletion of a top-level window. Pumping events lets it happen
  // before the core goes, to which the window holds a plain pointer. A second call finds nothing
  // left to do.
  if (frame_) frame_->Destroy();
  frame_ = nullptr;
  PumpFor(std::chrono::milliseconds(50));
  app_.reset();
}

void MainWindowTest::Open(const std::string& setupLines, const std::string& machineFile,
                          std::vector<FakeDeviceEnumerator::Entry> devices, const std::string& machineFileName) {
  home_.WriteFile("data/Feedwell/Feedwell.ini", "[Setup]\n" + setupLines +
                                                    "\n[MachineTool]\nController=Grbl\nMachineSettingsFile=" +
                                                    machineFileName + "\n");
  home_.WriteFile("data/Feedwell/Machines/" + machineFileName, machineFile);
  devices_ = std::move(devices);
  if (maker_) app_ = std::make_unique<FeedwellApp>(maker_);
  else app_ = std::make_unique<FeedwellApp>([this](const std::wstring&) {
    // Runs when the core asks for a controller, so fake_ is the latest one made; with a maker_ set
    // it stays null and Report cannot be used.
    fake_ = std::make_shared<FakeController>("Grbl");
    enumerator_ = std::make_shared<FakeDeviceEnumerator>(devices_);
    return ControllerKit{fake_, enumerator_, L"Grbl"};
  });
  app_->SetPollIntervalMs(100);
  frame_ = new MainWindowProbe(nullptr, app_.get());
  // Read anew at each call, so a test plugs or unplugs a port by changing ports_.
  frame_->SetPortList([this] { return ports_; });
  frame_->Show();
  frame_->StartUp();
  SettleWindow(frame_);
}

void MainWindowTest::Report(MachineStateKind state, bool connected) {
  fake_->EmitConnected(connected);
  // The state signal comes only with a change of state; make sure there is one.
  if (fake_->GetMachineState().State == state)
    fake_->EmitState(state == MachineStateKind::Initializing ? MachineStateKind::Idle : MachineStateKind::Initializing);
  fake_->EmitState(state);
}

std::string MainWindowTest::DataPath(const std::string& relative) const {
  return home_.Native() + "/data/Feedwell/" + relative;
}

std::string MainWindowTest::SettingsText() const { return TemporaryFolder::ReadFile(DataPath("Feedwell.ini")); }

std::string MainWindowTest::MachineText() const {
  return TemporaryFolder::ReadFile(DataPath("Machines/Machine.ini"));
}

int MainWindowTest::RunModal(wxDialog& dialog, std::function<void()> act) {
  // Without its title here the hook would refuse the dialog. The step is queued before ShowModal
  // blocks and so runs in the dialog's loop; it has to end the dialog, or ShowModal does not
  // return.
  unexpected_.allowed.push_back(dialog.GetTitle());
  dialog.CallAfter([&dialog, act] {
    SettleWindow(&dialog);
    act();
  });
  const int result = dialog.ShowModal();
  unexpected_.allowed.pop_back();
  return result;
}

bool MainWindowTest::FrameClosed() const {
  // Compares the pointer only: the window may be deleted already.
  const bool listed = std::find(wxTopLevelWindows.begin(), wxTopLevelWindows.end(), frame_) != wxTopLevelWindows.end();
  return !listed || wxTheApp->IsScheduledForDestruction(frame_);
}

void MainWindowTest::PressEscape(wxWindow* window) {
  wxKeyEvent key(wxEVT_CHAR_HOOK);
  key.m_keyCode = WXK_ESCAPE;
  key.SetEventObject(window);
  window->GetEventHandler()->ProcessEvent(key);
}

GrblFakeWindowTest::GrblFakeWindowTest() : grbl_(GrblFake::Dialect::Grbl11) {
  const std::string port = grbl_.PortName();
  environment_.Set("FEEDWELL_EXTRA_PORTS", port);
  maker_ = MakeControllerKit;
  // The number is the run of digits at the end of the name: "/dev/pts/7" has its last non-digit at
  // index 8, so the text from 9 on is "7". The port variable and maker_ are set before this call
  // because Open builds the core.
  Open("DefaultComPort=" + port.substr(port.find_last_not_of("0123456789") + 1) + "\nDefaultComPortName=" + port);
}

GrblFakeWindowTest::~GrblFakeWindowTest() { CloseWindowAndCore(); }

bool GrblFakeWindowTest::Ready() const {
  MachineState state;
  app_->GetMachineState(state);
  return state.Connected && state.State == MachineStateKind::Idle;
}

bool GrblFakeWindowTest::Settled() const {
  // The local pointer keeps the controller alive while it is asked; having no controller counts as
  // not settled.
  const std::shared_ptr<ICNCController> controller = app_->GetController();
  return Ready() && controller && !controller->HoldsLines();
}
