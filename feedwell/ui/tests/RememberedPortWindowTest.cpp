// The main window over the real Grbl 1.1 controller and the real port list, with Grbl fakes on
// pseudo-terminals as the machines: the remembered port is kept while it is absent, and connected
// once it appears.
#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <wx/choice.h>

#include "feedwell/controllers/SerialPortEnumerator.h"
#include "feedwell/core/ControllerFactory.h"
#include "feedwell/ui/tests/MainWindowFixture.h"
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
    // The computer's own serial ports stay out of the list: its sysfs tree is empty.
    maker_ = [this](const std::wstring& name) {
      ControllerKit kit = MakeControllerKit(name);
      kit.Enumerator = std::make_shared<SerialPortEnumerator>(sysfs_.Native());
      return kit;
    };
  }

  bool Connected() const {
    MachineState state;
    app_->GetMachineState(state);
    return state.Connected;
  }

  TemporaryFolder sysfs_;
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

}  // namespace
