// The main window over the real Grbl 1.1 controller and the Grbl fake behind a wire that the test
// has a hand on: what the window says while the machine's confirmation does not come.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/stattext.h>

#include "feedwell/core/ControllerFactory.h"
#include "feedwell/ui/tests/MainWindowFixture.h"
#include "testing/GrblFake.h"
#include "testing/LogCapture.h"
#include "testing/SerialRelay.h"
#include "testing/wx/WxTestHelpers.h"

namespace {

using namespace std::chrono_literals;

GrblFake& NotGreetingOnOpen(GrblFake& board) {
  board.SetGreetsOnOpen(false);
  return board;
}

class ConnectionWindowTest : public MainWindowTest {
 protected:
  ConnectionWindowTest() : wire_(NotGreetingOnOpen(grbl_).PortName()) {}

  void OpenOnTheWire() {
    const std::string port = wire_.PortName();
    environment_.Set("FEEDWELL_EXTRA_PORTS", port);
    maker_ = MakeControllerKit;
    Open("DefaultComPort=" + port.substr(port.find_last_not_of("0123456789") + 1) + "\nDefaultComPortName=" + port);
  }
  std::string Status() const { return frame_->m_statusLabel->GetLabel().utf8_string(); }

  GrblFake grbl_{GrblFake::Dialect::Grbl11};
  SerialRelay wire_;
};

// The welcome lines of the first two resets are lost on the line: the status line says so from
// the bound on, and the machine is reset until it greets; then it is confirmed and ready.
TEST_F(ConnectionWindowTest, AWelcomeLineThatDoesNotComeIsToldAndTheMachineIsResetUntilItGreets) {
  LogCapture log;
  wire_.LoseNextLineWith("Grbl ");
  wire_.LoseNextLineWith("Grbl ");
  OpenOnTheWire();
  const std::string told = "The machine on " + wire_.PortName() +
                           " answers, but sent no welcome line within 5 seconds of its reset; it is reset again";
  ASSERT_TRUE(PumpUntil([&] { return Status() == told; }, 30s)) << Status();
  EXPECT_EQ(wxColour(255, 0, 0), frame_->m_statusLabel->GetForegroundColour());
  EXPECT_FALSE(frame_->m_jogXPlusButton->IsEnabled());
  EXPECT_EQ(log.Count("Controller confirmed"), 0);
  ASSERT_TRUE(PumpUntil([&] { return Status() == "Ready"; }, 30s)) << Status();
  EXPECT_TRUE(frame_->m_jogXPlusButton->IsEnabled());
  EXPECT_EQ(3u, grbl_.ResetsAtLine().size());
  EXPECT_EQ(log.Count("Controller confirmed"), 1);
}

}  // namespace
