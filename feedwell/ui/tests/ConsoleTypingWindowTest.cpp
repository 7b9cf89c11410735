// Typing into the console of the main window, over the real controller and a fake machine on a
// pseudo-terminal: a lone character goes out as a real-time byte only when the machine's firmware
// takes it as one, and any other text as G-code.
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <wx/textctrl.h>

#include "feedwell/core/ControllerFactory.h"
#include "feedwell/ui/tests/MainWindowFixture.h"
#include "feedwell/ui/wxConsoleDialog.h"
#include "testing/GrblFake.h"
#include "testing/SmoothieFake.h"
#include "testing/wx/WxTestHelpers.h"

namespace {

using namespace std::chrono_literals;

class ConsoleTypingTest : public MainWindowTest {
 protected:
  // The window on the controller of that name, connected to the machine on port.
  void OpenOn(const std::wstring& controller, const std::string& port) {
    environment_.Set("FEEDWELL_EXTRA_PORTS", port);
    maker_ = [controller](const std::wstring&) { return MakeControllerKit(controller); };
    Open("DefaultComPort=" + port.substr(port.find_last_not_of("0123456789") + 1) + "\nDefaultComPortName=" + port);
    ASSERT_TRUE(PumpUntil([&] {
      MachineState state;
      app_->GetMachineState(state);
      return state.Connected;
    }, 30s));
    frame_->Menu("Console");
    ASSERT_TRUE(frame_->ConsoleWindow);
    SettleWindow(frame_->ConsoleWindow);
    for (wxWindow* child : frame_->ConsoleWindow->GetChildren())
      if (child->IsKindOf(wxCLASSINFO(wxTextCtrl))) entry_ = static_cast<wxTextCtrl*>(child);
    ASSERT_TRUE(entry_);
    ASSERT_TRUE(SendClick(entry_));
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == entry_; }));
  }

  // Types the text into the entry and sends it with Enter. The test's X server has keys for ASCII
  // only: other text is put into the entry as a paste would.
  void Type(const wxString& text) {
    if (text.IsAscii()) {
      ASSERT_TRUE(SendText(text.utf8_string()));
    } else {
      entry_->WriteText(text);
    }
    ASSERT_TRUE(PumpUntil([&] { return entry_->GetValue() == text; })) << entry_->GetValue().utf8_string();
    ASSERT_TRUE(SendKeys("Return"));
    ASSERT_TRUE(PumpUntil([&] { return entry_->IsEmpty(); }));
  }

  wxTextCtrl* entry_ = nullptr;
};

// The machine outlives the window connected to it.
class ConsoleTypingOnGrbl11Test : public ConsoleTypingTest {
 protected:
  ~ConsoleTypingOnGrbl11Test() override { CloseWindowAndCore(); }
  GrblFake grbl{GrblFake::Dialect::Grbl11};
};

class ConsoleTypingOnSmoothieTest : public ConsoleTypingTest {
 protected:
  ~ConsoleTypingOnSmoothieTest() override { CloseWindowAndCore(); }
  SmoothieFake board;
};

TEST_F(ConsoleTypingOnGrbl11Test, ANoBreakSpaceIsNoCoolantToggle) {
  OpenOn(L"Grbl", grbl.PortName());
  // The user is told why it was not sent.
  wxString told;
  wxTEST_DIALOG(Type(wxString(L"\u00A0")); PumpUntil([&] { return !told.empty(); }, 10s), ReadsTheMessage(&told));
  EXPECT_NE(told.find("not ASCII"), wxString::npos) << told.utf8_string();
  // A poll that comes after it has passed everything typed before it.
  const size_t polls = grbl.RealtimeBytes().size();
  ASSERT_TRUE(PumpUntil([&] { return grbl.RealtimeBytes().size() > polls; }, 30s));
  EXPECT_EQ(grbl.RealtimeBytes().find('\xA0'), std::string::npos);
  EXPECT_FALSE(grbl.FloodCoolant());

  // What the firmware does take as a real-time command still goes out as one.
  Type("!");
  EXPECT_TRUE(grbl.WaitUntil([&] { return grbl.Held(); }));
}

TEST_F(ConsoleTypingOnSmoothieTest, AnExclamationMarkHoldsTheBoard) {
  OpenOn(L"Smoothie", board.DevicePath());
  for (const char* command : {"!", "~"}) {
    Type(command);
    EXPECT_TRUE(board.WaitFor([&](const std::vector<std::string>& received) {
      return std::find(received.begin(), received.end(), command) != received.end();
    }, 10s)) << command << " reaches the board as its real-time byte";
  }
}

}  // namespace
