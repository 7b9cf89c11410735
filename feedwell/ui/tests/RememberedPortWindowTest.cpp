// The main window over the real Grbl 1.1 controller and the real port list, with Grbl fakes on
// pseudo-terminals as the machines: the remembered port is kept while it is absent, and connected
// once it appears; with nothing plugged in, nothing is chosen.
#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <wx/choice.h>

#include "feedwell/controllers/SerialPortEnumerator.h"
#include "feedwell/core/ControllerFactory.h"
#include "feedwell/ui/tests/MainWindowFixture.h"
#include "testing/FakeSysfs.h"
#include "testing/GrblFake.h"
#include "testing/TemporaryFolder.h"
#include "testing/wx/WxTestHelpers.h"

namespace {

using namespace std::chrono_literals;

class RememberedPortWindowTest : public MainWindowTest {
 protected:
  RememberedPortWindowTest()
      : machine_(GrblFake::Dialect::Grbl11),
        other_(GrblFake::Dialect::Grbl11),
        remembered_((plugs_.Path() / "grbl7").string()) {
    // The remembered machine is a device path that exists once it is plugged in.
    environment_.Set("FEEDWELL_EXTRA_PORTS", other_.PortName() + ":" + remembered_);
    // The computer's own serial ports stay out of the list: the list reads a sysfs tree of the test's.
    maker_ = [this](const std::wstring& name) {
      ControllerKit kit = MakeControllerKit(name);
      kit.Enumerator = std::make_shared<SerialPortEnumerator>(sysfs_.Root());
      return kit;
    };
  }
  // The machines outlive the window connected to them.
  ~RememberedPortWindowTest() override { CloseWindowAndCore(); }

  bool Connected() const {
    MachineState state;
    app_->GetMachineState(state);
    return state.Connected;
  }

  FakeSysfs sysfs_;
  TemporaryFolder plugs_;
  GrblFake machine_;
  GrblFake other_;
  const std::string remembered_;
};

TEST_F(RememberedPortWindowTest, TheOnlyOtherPortIsNeverOpenedAndTheRememberedOneConnectsWhenPluggedIn) {
  const std::string setup = "DefaultComPort=7\nDefaultComPortName=" + remembered_;
  Open(setup);
  frame_->SetPortList({});  // the ports as the program watches them
  ASSERT_EQ(1u, frame_->m_portChoice->GetCount());
  EXPECT_EQ(wxNOT_FOUND, frame_->m_portChoice->GetSelection());
  PumpFor(500ms);
  EXPECT_EQ(0, other_.Opens());
  EXPECT_NE(std::string::npos, SettingsText().find(setup)) << SettingsText();

  boost::filesystem::create_symlink(machine_.PortName(), remembered_);
  ASSERT_TRUE(PumpUntil([&] { return Connected(); }, 20s));
  EXPECT_EQ(2u, frame_->m_portChoice->GetCount());
  EXPECT_EQ(1, frame_->m_portChoice->GetSelection());
  EXPECT_EQ(1, machine_.Opens());
  EXPECT_EQ(0, other_.Opens());
  EXPECT_NE(std::string::npos, SettingsText().find(setup)) << SettingsText();
}

// A new user's computer: its built-in COM ports, and nothing plugged in.
TEST_F(RememberedPortWindowTest, WithNothingPluggedInNoPortIsChosenAndTheStatusLineSaysSo) {
  environment_.Set("FEEDWELL_EXTRA_PORTS", remembered_);
  sysfs_.AddUart("ttyS0", "4", FakeSysfs::Bus::LegacyPnpNewKernel);
  sysfs_.AddUart("ttyS1", "0", FakeSysfs::Bus::LegacyPlatform);
  sysfs_.AddVirtual("tty0");
  Open();
  frame_->SetPortList({});
  EXPECT_EQ(0u, frame_->m_portChoice->GetCount());
  EXPECT_EQ("No machine is plugged in", frame_->m_statusLabel->GetLabel());
  EXPECT_EQ(wxColour(255, 0, 0), frame_->m_statusLabel->GetForegroundColour());
  PumpFor(500ms);
  EXPECT_EQ("No machine is plugged in", frame_->m_statusLabel->GetLabel()) << "the state does not replace it";

  // The machine is plugged in: the only port, it is chosen and connected.
  boost::filesystem::create_symlink(machine_.PortName(), remembered_);
  ASSERT_TRUE(PumpUntil([&] { return Connected(); }, 20s));
  EXPECT_EQ(1u, frame_->m_portChoice->GetCount());
  EXPECT_EQ(1, machine_.Opens());
  EXPECT_TRUE(PumpUntil([&] { return frame_->m_statusLabel->GetLabel() == "Ready"; }))
      << frame_->m_statusLabel->GetLabel();
}

}  // namespace
