// The console, drive-to, settings and machine configuration dialogs over the core.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <system_error>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/msgdlg.h>
#include <wx/spinctrl.h>
#include <wx/stc/stc.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

#include "feedwell/ui/tests/MainWindowFixture.h"
#include "feedwell/ui/wxConsoleDialog.h"
#include "feedwell/ui/wxDriveToDialog.h"
#include "feedwell/ui/wxMachineConfigDialog.h"
#include "feedwell/ui/wxNewPresetForm.h"
#include "feedwell/ui/wxSettingsDialog.h"
#include "testing/DecimalCommaLocale.h"
#include "testing/wx/WxTestHelpers.h"

namespace {

void Click(wxWindow* button) {
  wxCommandEvent click(wxEVT_BUTTON, button->GetId());
  click.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(click);
}

template <typename T>
std::vector<T*> FindAll(wxWindow* top) {
  std::vector<T*> found;
  for (wxWindow* child : top->GetChildren()) {
    if (auto* one = As<T>(child)) found.push_back(one);
    for (T* deeper : FindAll<T>(child)) found.push_back(deeper);
  }
  return found;
}

// Answers the new-preset form with a name, as a user typing it and pressing OK.
class NamesThePreset : public wxExpectModalBase<wxNewPresetForm, NamesThePreset> {
 public:
  explicit NamesThePreset(wxString name) : name_(std::move(name)) {}

 protected:
  int OnInvoked(wxNewPresetForm* form) const override {
    Find<wxTextCtrl>(form)->SetValue(name_);
    return wxID_OK;
  }

 private:
  wxString name_;
};

// Clicks the window with the mouse through the X server, as a user does; then lets the events in
// until what the click does is done.
::testing::AssertionResult ClickUntil(wxWindow* window, const std::function<bool()>& done) {
  if (!SendClick(window)) return ::testing::AssertionFailure() << "click";
  if (!PumpUntil(done)) return ::testing::AssertionFailure() << "the click did nothing";
  return ::testing::AssertionSuccess();
}

// Clicks into the field's text (clear of a spin control's buttons) and types, as a user does.
::testing::AssertionResult ClickAndType(wxWindow* field, const std::string& text) {
  if (!SendClickAt(field, 20, field->GetSize().y / 2)) return ::testing::AssertionFailure() << "click";
  if (!PumpUntil([field] { return wxWindow::FindFocus() == field; })) return ::testing::AssertionFailure() << "no focus";
  PumpFor(std::chrono::milliseconds(200));
  if (!SendText(text)) return ::testing::AssertionFailure() << "type";
  PumpFor(std::chrono::milliseconds(300));
  return ::testing::AssertionSuccess();
}

void ExpectSoundLayoutAndShoot(wxWindow* window, const std::string& name) {
  SettleWindow(window);
  for (const std::string& problem : FindLayoutProblems(window)) ADD_FAILURE() << problem;
  EXPECT_TRUE(SaveScreenshot(window, ScreenshotFolder() + "/" + name + ".png"));
}

}  // namespace

TEST_F(MainWindowTest, ConsoleShowsSentAndReceivedLinesAndSendsTheEntry) {
  Open();
  Report(MachineStateKind::Idle);
  frame_->Menu("Console");
  wxConsoleDialog* console = frame_->ConsoleWindow;
  ASSERT_TRUE(console);
  fake_->EmitLineSent("G0 X1 \r\n");
  fake_->EmitLineReceived("  ok \r\n");
  fake_->EmitLineReceived("Z\xe9ro");
  auto* view = Find<wxStyledTextCtrl>(console);
  EXPECT_TRUE(PumpUntil([&] { return !view->IsEmpty(); }, std::chrono::seconds(2))) << "shown within a moment";
  EXPECT_EQ(wxString::FromUTF8("\nG0 X1\n\tok\n\tZ\xc3\xa9ro"), view->GetText());
  auto* entry = Find<wxTextCtrl>(console);
  entry->SetValue("G1 X\x18" "2");
  wxCommandEvent enter(wxEVT_TEXT_ENTER, entry->GetId());
  enter.SetEventObject(entry);
  entry->GetEventHandler()->ProcessEvent(enter);
  Click(Find<wxButton>(console, "Send"));
  EXPECT_EQ((std::vector<std::string>{"SendCommand G1 X2", "SendCommand "}), fake_->CallsOf("SendCommand"));
  EXPECT_TRUE(entry->IsEmpty());
  // While a job runs only the firmware's real-time commands go out; a character from U+0080 is
  // none, though Grbl 1.1 takes the byte of its value as one.
  Report(MachineStateKind::Run);
  for (const wchar_t* other : {L"$H", L"\u0091"}) {
    entry->SetValue(other);
    wxTEST_DIALOG(Click(Find<wxButton>(console, "Send")), wxExpectModal<wxMessageDialog>(wxOK));
  }
  for (const wchar_t* realtime : {L"!", L"\x18"}) {
    entry->SetValue(realtime);
    Click(Find<wxButton>(console, "Send"));
  }
  EXPECT_EQ((std::vector<std::string>{"SendCommand G1 X2", "SendCommand ", "SendCommand !", "SendCommand \x18"}),
            fake_->CallsOf("SendCommand"));
  ExpectSoundLayoutAndShoot(console, "console");
}

// The main window with its console opened from the menu and drawn.
class ConsoleTest : public MainWindowTest {
 protected:
  ConsoleTest() {
    Open();
    frame_->Menu("Console");
    console_ = frame_->ConsoleWindow;
    if (console_) SettleWindow(console_);
  }

  wxStyledTextCtrl* View() const { return Find<wxStyledTextCtrl>(console_); }

  wxConsoleDialog* console_ = nullptr;
};

TEST_F(ConsoleTest, TakesLinesInBatchesKeepsItsLinesAndGathersWhileHidden) {
  ASSERT_TRUE(console_);
  wxConsoleDialog* console = console_;
  auto* view = View();
  const int flood = 3 * wxConsoleDialog::kKeptLines;
  for (int i = 0; i < flood; ++i) fake_->EmitLineSent("G1 X" + std::to_string(i));
  EXPECT_TRUE(view->IsEmpty()) << "nothing is drawn line by line";
  const wxString last = "G1 X" + std::to_string(flood - 1);
  ASSERT_TRUE(PumpUntil([&] { return view->GetText().EndsWith(last); }, std::chrono::seconds(2)));
  EXPECT_EQ(wxConsoleDialog::kKeptLines + 1, view->GetLineCount()) << "the empty first line and the kept lines";
  EXPECT_EQ("G1 X" + std::to_string(flood - wxConsoleDialog::kKeptLines), view->GetLine(1).Trim());

  console->Close();
  ASSERT_FALSE(console->IsShown());
  fake_->EmitLineReceived("while hidden");
  PumpFor(std::chrono::milliseconds(2 * wxConsoleDialog::kShowIntervalMs));
  EXPECT_FALSE(view->GetText().EndsWith("while hidden")) << "a hidden console only gathers";
  frame_->Menu("Console");
  ASSERT_TRUE(PumpUntil([&] { return view->GetText().EndsWith("\n\twhile hidden"); }, std::chrono::seconds(2)));
}

TEST_F(ConsoleTest, AHiddenConsoleKeepsTheLastLinesOfSeveralBatches) {
  ASSERT_TRUE(console_);
  auto* view = View();
  console_->Close();
  ASSERT_FALSE(console_->IsShown());
  const int first = wxConsoleDialog::kKeptLines - 10;
  for (int i = 0; i < first; ++i) fake_->EmitLineSent("G1 X" + std::to_string(i));
  PumpFor(std::chrono::milliseconds(2 * wxConsoleDialog::kShowIntervalMs));
  for (int i = first; i < first + 20; ++i) fake_->EmitLineSent("G1 X" + std::to_string(i));
  fake_->EmitLineReceived("Z\xe9ro");
  PumpFor(std::chrono::milliseconds(2 * wxConsoleDialog::kShowIntervalMs));
  EXPECT_TRUE(view->IsEmpty()) << "a hidden console only gathers";
  frame_->Menu("Console");
  ASSERT_TRUE(PumpUntil([&] { return !view->IsEmpty(); }, std::chrono::seconds(2)));
  EXPECT_EQ(wxConsoleDialog::kKeptLines + 1, view->GetLineCount()) << "the empty first line and the kept lines";
  EXPECT_EQ("G1 X11", view->GetLine(1).Trim()) << "the first 11 of kKeptLines + 11 lines dropped";
  EXPECT_EQ(wxString::FromUTF8("\tZ\xc3\xa9ro"), view->GetLine(view->GetLineCount() - 1));
  EXPECT_EQ("G1 X" + std::to_string(first + 19), view->GetLine(view->GetLineCount() - 2).Trim());
}

TEST_F(ConsoleTest, ColoursStatusReportsAlsoAfterAFlood) {
  ASSERT_TRUE(console_);
  wxConsoleDialog* console = console_;
  auto* view = View();
  constexpr int kTagStyle = 2;  // the XML lexer's unknown tag: green
  const auto styleOfReport = [&](int line) {
    PumpFor(std::chrono::milliseconds(200));  // drawn, and so lexed
    return view->GetStyleAt(view->PositionFromLine(line) + 2);  // behind the tab and '<'
  };
  // A flood: the view shows (and lexes) its end at once.
  fake_->EmitLineReceived("<Idle|MPos:0.000,0.000,0.000>");
  for (int i = 0; i < 2 * wxConsoleDialog::kLexedLines; ++i) fake_->EmitLineSent("G1 X" + std::to_string(i));
  fake_->EmitLineReceived("<Run|MPos:1.000,0.000,0.000>");
  ASSERT_TRUE(PumpUntil([&] { return view->GetText().EndsWith("<Run|MPos:1.000,0.000,0.000>"); }));
  EXPECT_EQ(kTagStyle, styleOfReport(view->GetLineCount() - 1));
  // The next small batch has the lines the flood scrolled past lexed too.
  fake_->EmitLineReceived("ok");
  ASSERT_TRUE(PumpUntil([&] { return view->GetText().EndsWith("\tok"); }));
  EXPECT_EQ(kTagStyle, styleOfReport(1)) << view->GetLine(1).utf8_string();
  // Lines cut off at the front leave the styles of those that stay.
  for (int i = 0; i < wxConsoleDialog::kKeptLines; i += 100) {
    for (int j = 0; j < 100; ++j) fake_->EmitLineSent("G1 Y" + std::to_string(i + j));
    console->ShowPendingLines();
  }
  fake_->EmitLineReceived("<Hold|MPos:1.000,0.000,0.000>");
  console->ShowPendingLines();
  EXPECT_EQ(wxConsoleDialog::kKeptLines + 1, view->GetLineCount());
  EXPECT_EQ(kTagStyle, styleOfReport(view->GetLineCount() - 1));
}

TEST_F(MainWindowTest, DriveToStoresPresetsRefusesBadNamesAndDrives) {
  Open();
  Report(MachineStateKind::Idle);
  frame_->Click(frame_->m_enterCoordinatesButton);
  wxDriveToDialog* driveTo = frame_->DriveToWindow;
  ASSERT_TRUE(driveTo);
  auto targets = FindAll<wxSpinCtrlDouble>(driveTo);
  ASSERT_EQ(3u, targets.size());
  driveTo->SetTargetPosition(12.6, -4.4, 7);
  EXPECT_EQ(13, targets[0]->GetValue());
  EXPECT_EQ(-4, targets[1]->GetValue());
  const std::string settingsBefore = SettingsText();
  for (const char* bad : {"../evil", "a/b", ".hidden"})
    wxTEST_DIALOG(Click(Find<wxButton>(driveTo, "Store As Preset...")), NamesThePreset(bad),
                  wxExpectModal<wxMessageDialog>(wxOK).Describe(bad));
  EXPECT_FALSE(boost::filesystem::exists(home_.Path() / "data" / "Feedwell" / "evil.ini"));
  EXPECT_EQ(settingsBefore, SettingsText());
  wxTEST_DIALOG(Click(Find<wxButton>(driveTo, "Store As Preset...")), NamesThePreset("Corner"),
                wxExpectModal<wxMessageDialog>(wxOK).Describe("stored"));
  EXPECT_EQ("[Position]\nX=13\nY=-4\nZ=7\n", TemporaryFolder::ReadFile(DataPath("Positions/Corner.ini")));
  auto* presets = Find<wxChoice>(driveTo);
  EXPECT_EQ("Corner", presets->GetStringSelection());
  EXPECT_TRUE(Find<wxButton>(driveTo, "Delete Selected Preset...")->IsEnabled());
  EXPECT_EQ(nullptr, driveTo->GetDefaultItem()) << "Enter neither drives nor stops the machine";
  Click(Find<wxButton>(driveTo, "Go"));
  EXPECT_EQ(std::vector<std::string>{"MoveToXY 13 -4"}, fake_->CallsOf("MoveToXY"));
  EXPECT_TRUE(Find<wxButton>(driveTo, "Abort!")->IsEnabled());
  ExpectSoundLayoutAndShoot(driveTo, "drive-to");
  Click(Find<wxButton>(driveTo, "Abort!"));
  EXPECT_EQ(1u, fake_->CallsOf("EmergencyStop").size());
}

TEST_F(MainWindowTest, DriveToTakesWhatIsTypedAsTheNearestWholeNumberAndRefusesNoNumbersAndTargetsOutsideTheTravel) {
  Open();  // a machine of 300 x 200 x 50
  Report(MachineStateKind::Idle);
  frame_->Click(frame_->m_enterCoordinatesButton);
  wxDriveToDialog* driveTo = frame_->DriveToWindow;
  SettleWindow(driveTo);
  auto targets = FindAll<wxSpinCtrlDouble>(driveTo);
  ASSERT_EQ(3u, targets.size());
  driveTo->SetTargetPosition(12, 34, 5);
  ASSERT_TRUE(ClickAndType(targets[0], "250"));
  EXPECT_EQ("250", targets[0]->GetTextValue()) << "the typed text replaces the old";
  wxButton* go = Find<wxButton>(driveTo, "Go");
  ASSERT_TRUE(ClickUntil(go, [&] { return !fake_->CallsOf("MoveToXY").empty(); }));
  EXPECT_EQ(std::vector<std::string>{"MoveToXY 250 34"}, fake_->CallsOf("MoveToXY"));

  for (const char* typed : {"400", "99999"}) {
    targets[1]->SetFocus();  // "Go" takes no focus from its click: the field it was in keeps it
    ASSERT_TRUE(ClickAndType(targets[0], typed));
    EXPECT_EQ(typed, targets[0]->GetTextValue());
    wxString message;
    wxTEST_DIALOG(EXPECT_TRUE(ClickUntil(go, [&] { return !message.empty(); })), ReadsTheMessage(&message));
    EXPECT_TRUE(message.StartsWith(wxString("The X target ") + typed + " is outside")) << message.utf8_string();
    EXPECT_EQ(std::atof(typed), targets[0]->GetValue()) << "refused, not clamped";
  }
  EXPECT_EQ(1u, fake_->CallsOf("MoveToXY").size()) << "nothing more went out";

  // Each field holds the whole number nearest to what is typed, and shows it before "Go".
  const struct {
    const char* typed;
    bool comma;           // the locale writes a decimal comma
    const char* shown;    // after Tab, before "Go"
    const char* sent;     // nothing: refused by name
  } cases[] = {
      {"12.5", false, "13", "MoveToXY 13 34"}, {"-7.5", false, "-8", "MoveToXY -8 34"},
      {"12,5", true, "13", "MoveToXY 13 34"},  {"12,4", true, "12", "MoveToXY 12 34"},
      {"12,5", false, "12,5", nullptr},        {"abc", false, "abc", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + (c.comma ? " (decimal comma)" : ""));
    std::optional<DecimalCommaLocale> comma;
    if (c.comma) comma.emplace();
    driveTo->SetTargetPosition(0, 34, 5);
    fake_->Calls.clear();
    targets[1]->SetFocus();  // a refusal leaves the focus in the field; a click elsewhere takes it
    ASSERT_TRUE(ClickAndType(targets[0], c.typed));
    ASSERT_TRUE(SendKeys("Tab"));
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() != targets[0]; }));
    EXPECT_EQ(c.shown, targets[0]->GetTextValue()) << "shown before Go";
    wxString message;
    if (c.sent) {
      ASSERT_TRUE(ClickUntil(go, [&] { return !fake_->CallsOf("MoveToXY").empty(); }));
      EXPECT_EQ(std::vector<std::string>{c.sent}, fake_->CallsOf("MoveToXY"));
    } else {
      wxTEST_DIALOG(ASSERT_TRUE(SendClick(go)); PumpFor(std::chrono::milliseconds(300)), ReadsTheMessage(&message));
      EXPECT_EQ(wxString("The X target \"") + c.typed + "\" is not a number.", message);
      EXPECT_EQ(targets[0], wxWindow::FindFocus()) << "back to the field to mend it";
      EXPECT_TRUE(fake_->CallsOf("MoveToXY").empty()) << "nothing went out";
      EXPECT_EQ(c.typed, targets[0]->GetTextValue()) << "the text stays to be mended";
    }
  }

  // A preset is never stored from text that is no number; no name is asked for.
  wxString message;
  wxTEST_DIALOG(Click(Find<wxButton>(driveTo, "Store As Preset...")), ReadsTheMessage(&message));
  EXPECT_EQ("The X target \"abc\" is not a number.", message);
  EXPECT_FALSE(boost::filesystem::exists(DataPath("Positions"))) << "nothing stored";
  // A target set from code (a preset, the position) replaces whatever text the field holds.
  driveTo->SetTargetPosition(0, 34, 5);
  EXPECT_EQ("0", targets[0]->GetTextValue());
}

// The dialog opens with the position rounded to whole millimetres in its fields: a field left so
// is no target, and its axis stays where it stands; one changed is a target from then on, whatever
// it says. Over the real Grbl 1.1 controller and the Grbl fake.
TEST_F(GrblFakeWindowTest, DriveToMovesOnlyTheAxesWhoseTargetsWereChanged) {
  ASSERT_TRUE(PumpUntil([&] { return Ready(); }, std::chrono::seconds(30)));
  app_->SendCommand("G21 G90 G1 X0.152 Y0.4 Z-0.3 F400");
  ASSERT_TRUE(PumpUntil([&] {
    MachineState state;
    app_->GetMachineState(state);
    return state.WorkPosition.x == 0.152 && state.WorkPosition.y == 0.4 && state.State == MachineStateKind::Idle;
  }));
  frame_->Click(frame_->m_enterCoordinatesButton);
  wxDriveToDialog* driveTo = frame_->DriveToWindow;
  SettleWindow(driveTo);
  auto targets = FindAll<wxSpinCtrlDouble>(driveTo);
  ASSERT_EQ(3u, targets.size());
  EXPECT_EQ("0", targets[0]->GetTextValue());
  Find<wxCheckBox>(driveTo, "Include Z Move")->SetValue(true);
  driveTo->UpdateZControls();
  wxButton* go = Find<wxButton>(driveTo, "Go");
  const auto lastJog = [&] {
    const std::vector<std::string> lines = grbl_.Lines();
    const auto jog = std::find_if(lines.rbegin(), lines.rend(), [](const std::string& line) { return line.rfind("$J=", 0) == 0; });
    return jog == lines.rend() ? std::string() : *jog;
  };

  ASSERT_TRUE(ClickAndType(targets[1], "3"));
  ASSERT_TRUE(ClickUntil(go, [&] { return grbl_.MachinePosition().y == 3; }));
  EXPECT_EQ(0.152, grbl_.MachinePosition().x) << "X stays where it stood";
  EXPECT_EQ(-0.3, grbl_.MachinePosition().z) << "Z stays where it stood";
  EXPECT_EQ("$J=G21 G90 Y3.000 F1200", lastJog());

  ASSERT_TRUE(ClickAndType(targets[0], "1"));
  ASSERT_TRUE(ClickUntil(go, [&] { return grbl_.MachinePosition().x == 1; }));
  EXPECT_EQ("$J=G21 G90 X1.000 Y3.000 F1200", lastJog());
  targets[1]->SetFocus();  // "Go" takes no focus from its click: the field it was in keeps it
  ASSERT_TRUE(ClickAndType(targets[0], "0"));
  ASSERT_TRUE(ClickUntil(go, [&] { return grbl_.MachinePosition().x == 0; })) << "changed once, a target for good";
  EXPECT_EQ(-0.3, grbl_.MachinePosition().z);
}

TEST_F(MainWindowTest, DriveToGoInAlarmIsRefusedWithTheAlarm) {
  Open();
  Report(MachineStateKind::Idle);
  frame_->Click(frame_->m_enterCoordinatesButton);
  wxDriveToDialog* driveTo = frame_->DriveToWindow;
  SettleWindow(driveTo);
  fake_->EmitAlarm("Hard limit");
  Report(MachineStateKind::Alarm);
  wxButton* go = Find<wxButton>(driveTo, "Go");
  wxString message;
  wxTEST_DIALOG(EXPECT_TRUE(ClickUntil(go, [&] { return !message.empty(); })); PumpFor(std::chrono::milliseconds(300)),
                ReadsTheMessage(&message));
  EXPECT_EQ("The machine is in Alarm (Hard limit); it cannot be driven to a position until it is homed or unlocked.",
            message);
  EXPECT_TRUE(fake_->CallsOf("MoveToXY").empty());
}

TEST_F(MainWindowTest, SettingsEscapeAndCloseLeaveEveryFileAsItWas) {
  Open();
  const std::string settings = SettingsText(), machine = MachineText();
  for (bool escape : {true, false}) {
    wxSettingsDialog dialog(frame_, app_->GetConfig());
    const int result = RunModal(dialog, [&] {
      auto* autoRun = Find<wxCheckBox>(&dialog, "Auto Run");
      autoRun->SetValue(true);
      wxCommandEvent tick(wxEVT_CHECKBOX, autoRun->GetId());
      tick.SetInt(1);
      autoRun->GetEventHandler()->ProcessEvent(tick);
      if (escape) {
        ExpectSoundLayoutAndShoot(&dialog, "settings");
        PressEscape(&dialog);
      } else {
        dialog.Close();
      }
    });
    EXPECT_EQ(wxID_CANCEL, result) << escape;
    EXPECT_TRUE(dialog.GetConfig().CutImmediately) << "the copy changed, the program's settings did not";
  }
  EXPECT_FALSE(app_->GetConfig().CutImmediately);
  EXPECT_EQ(settings, SettingsText());
  EXPECT_EQ(machine, MachineText());
}

TEST_F(MainWindowTest, SettingsOfferTheMachineFilesAndKeepAnUnlistedController) {
  home_.WriteFile("data/Feedwell/Machines/Other.ini", "[Dimensions]\nX=1\n");
  home_.WriteFile("data/Feedwell/Machines/Caps.INI", "[Dimensions]\nX=1\n");
  Open();
  FeedwellConfig config = app_->GetConfig();
  config.Controller = L"grbl";
  wxSettingsDialog dialog(frame_, config);
  auto combos = FindAll<wxComboBox>(&dialog);
  ASSERT_EQ(2u, combos.size());
  EXPECT_EQ(4u, combos[0]->GetCount());
  EXPECT_EQ("Grbl", combos[0]->GetStringSelection());
  EXPECT_EQ(2u, combos[1]->GetCount());
  EXPECT_EQ("Machine", combos[1]->GetStringSelection());
  EXPECT_EQ(L"grbl", dialog.GetConfig().Controller);
  config.Controller = L"Smoothie";
  wxSettingsDialog unlisted(frame_, config);
  EXPECT_EQ(wxNOT_FOUND, FindAll<wxComboBox>(&unlisted)[0]->GetSelection());
  EXPECT_EQ(L"Smoothie", unlisted.GetConfig().Controller);
}

TEST_F(MainWindowTest, MachineConfigurationRefusesBadNamesAndZeroRatesAndSavesUnderANewName) {
  Open();
  const std::string settings = SettingsText(), machine = MachineText();
  wxMachineConfigDialog dialog(frame_, app_->GetConfig());
  auto* name = Find<wxTextCtrl>(&dialog);
  auto spins = FindAll<wxSpinCtrlDouble>(&dialog);
  ASSERT_EQ(2u, spins.size());
  EXPECT_EQ("Machine", name->GetValue());
  EXPECT_EQ(20, spins[0]->GetValue());
  EXPECT_EQ(1.5, spins[1]->GetValue());
  const int result = RunModal(dialog, [&] {
    ExpectSoundLayoutAndShoot(&dialog, "machine-configuration");
    for (const char* bad : {"../Machine", "", "x\\y"}) {
      name->SetValue(bad);
      wxTEST_DIALOG(Click(Find<wxButton>(&dialog, "OK")), wxExpectModal<wxMessageDialog>(wxOK).Describe(bad));
    }
    name->SetValue("Machine");
    spins[0]->SetValue(0);
    wxTEST_DIALOG(Click(Find<wxButton>(&dialog, "OK")), wxExpectModal<wxMessageDialog>(wxOK).Describe("rate 0"));
    EXPECT_TRUE(dialog.IsShown()) << "a refused save keeps the dialog open";
    PressEscape(&dialog);
  });
  EXPECT_EQ(wxID_CANCEL, result);
  EXPECT_EQ(settings, SettingsText());
  EXPECT_EQ(machine, MachineText());
  EXPECT_FALSE(boost::filesystem::exists(home_.Path() / "data" / "Feedwell" / "Machine.ini"));

  wxMachineConfigDialog second(frame_, app_->GetConfig());
  const int saved = RunModal(second, [&] {
    Find<wxTextCtrl>(&second)->SetValue("Second");
    FindAll<wxSpinCtrlDouble>(&second)[1]->SetValue(0.126);
    Click(Find<wxButton>(&second, "OK"));
  });
  EXPECT_EQ(wxID_OK, saved);
  EXPECT_EQ(machine, MachineText()) << "the old file stays as it was";
  const std::string written = TemporaryFolder::ReadFile(DataPath("Machines/Second.ini"));
  EXPECT_NE(std::string::npos, written.find("ZTouchPlateThickness=0.13")) << written;
  EXPECT_NE(std::string::npos, written.find("JogFeedrate=20")) << written;
}

TEST_F(MainWindowTest, AFreshInstallSavesItsMachineFileAndJogsAtItsRate) {
  Open();
  boost::filesystem::remove_all(home_.Path() / "data" / "Feedwell" / "Machines");
  boost::filesystem::remove(home_.Path() / "data" / "Feedwell" / "Feedwell.ini");
  FeedwellConfig fresh;
  fresh.Load();
  fresh.LoadMachineSettings();
  wxMachineConfigDialog dialog(frame_, fresh);
  const int result = RunModal(dialog, [&] {
    EXPECT_EQ(25, FindAll<wxSpinCtrlDouble>(&dialog)[0]->GetValue()) << "the rate it jogs at until one is saved";
    Find<wxTextCtrl>(&dialog)->SetValue("Mill");
    FindAll<wxSpinCtrlDouble>(&dialog)[0]->SetValue(30);
    Click(Find<wxButton>(&dialog, "OK"));
  });
  ASSERT_EQ(wxID_OK, result);
  EXPECT_NE(std::string::npos, TemporaryFolder::ReadFile(DataPath("Machines/Mill.ini")).find("JogFeedrate=30"));
  app_->SetConfig(dialog.GetConfig());
  EXPECT_NE(std::string::npos, SettingsText().find("MachineSettingsFile=Mill.ini")) << SettingsText();
  Report(MachineStateKind::Idle);
  frame_->Click(frame_->m_jogXPlusButton);
  EXPECT_EQ("SetJogFeedRate 30", fake_->CallsOf("SetJogFeedRate").back());
  EXPECT_EQ(1u, fake_->CallsOf("Jog").size());
}

TEST_F(MainWindowTest, AMachineFileThatCannotBeWrittenIsNamedWithTheReason) {
  Open();
  boost::filesystem::remove_all(home_.Path() / "data" / "Feedwell" / "Machines");
  home_.WriteFile("data/Feedwell/Machines", "a file where the folder belongs");
  wxMachineConfigDialog dialog(frame_, app_->GetConfig());
  wxString message;
  RunModal(dialog, [&] {
    wxTEST_DIALOG(Click(Find<wxButton>(&dialog, "OK")), ReadsTheMessage(&message));
    PressEscape(&dialog);
  });
  EXPECT_EQ(wxString::FromUTF8("The machine file \"" + DataPath("Machines/Machine.ini") + "\" could not be written: " +
                               std::system_category().message(ENOTDIR) + "."),
            message);
  EXPECT_EQ("a file where the folder belongs", TemporaryFolder::ReadFile(DataPath("Machines")));
}

TEST_F(MainWindowTest, ConsoleKeepsTheLatestLinesAndFollowsTheEnd) {
  Open();
  frame_->Menu("Console");
  wxConsoleDialog* console = frame_->ConsoleWindow;
  ASSERT_TRUE(console);
  for (int i = 1; i <= wxConsoleDialog::kKeptLines + 10; ++i) console->AppendLine("ok " + std::to_string(i), true);
  console->ShowPendingLines();
  auto* view = Find<wxStyledTextCtrl>(console);
  EXPECT_EQ(wxConsoleDialog::kKeptLines + 1, view->GetLineCount()) << "the first line stays empty";
  EXPECT_EQ("", view->GetLine(0).Trim());
  EXPECT_EQ("\tok 11", view->GetLine(1).Trim());
  EXPECT_EQ(view->GetTextLength(), view->GetCurrentPos()) << "the caret follows new lines";
  // With the caret moved back, new lines still go to the end and the caret does not follow them
  // (it moves only with the text under it when the oldest line is dropped).
  view->GotoPos(20);
  console->AppendLine("later", false);
  console->ShowPendingLines();
  EXPECT_LT(view->GetCurrentPos(), 20);
  EXPECT_TRUE(view->GetText().EndsWith("\nlater"));
}
