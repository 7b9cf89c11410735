/*
 * Checks what MakeControllerKit hands back for a controller name, and what FeedwellApp then does
 * with the result. The serial controllers run through one parameterised test, which compares a kit
 * with its table row and then opens a pseudo-terminal to read back the baud rate. The Roland tests
 * set up a SimulatorEnvironment first, because making that kit needs the device library. The tests
 * with a FeedwellApp point XDG_DATA_HOME at a temporary folder before the app is made, and watch
 * its signals and standard output.
 */
#include "feedwell/core/ControllerFactory.h"

#include <termios.h>

#include <thread>
#include <typeinfo>

#include <gtest/gtest.h>

#include "feedwell/controllers/Emblaser.h"
#include "feedwell/controllers/Emblaser1_2.h"
#include "feedwell/controllers/Grbl0.h"
#include "feedwell/controllers/Grbl1.h"
#include "feedwell/controllers/JobFile.h"
#include "feedwell/controllers/RolandController.h"
#include "feedwell/controllers/RolandDeviceEnumerator.h"
#include "feedwell/controllers/SerialPortEnumerator.h"
#include "feedwell/controllers/Smoothie.h"
#include "feedwell/controllers/TinyG.h"
#include "feedwell/core/FeedwellApp.h"
#include "testing/InterprocessIsolation.h"
#include "testing/PseudoTerminal.h"
#include "testing/RecordingPrintSpooler.h"
#include "testing/ScopedEnvironment.h"
#include "testing/Slowdown.h"
#include "testing/TemporaryFolder.h"
#include "testing/de3sim/SimulatorEnvironment.h"

namespace {

// One row of the table. storedName differs from name where an unmatched name falls back to another
// controller. The type_info reference stays valid because typeid objects live until the program
// ends.
struct FactoryCase {
  const wchar_t* name;
  const std::type_info& type;
  const wchar_t* storedName;
  speed_t baudRate;
  double pollSeconds;  // 0: no timed status poll
  ICNCController::Capabilities kind;
};

// The flags are positional: Kind(true, false, true) means toolpaths run, a queue does not mean
// held, and home is the XY work origin.
ICNCController::Capabilities Kind(bool runsToolpaths, bool queueMeansHeld, bool homeIsWorkOriginXY) {
  return ICNCController::Capabilities{runsToolpaths, queueMeansHeld, homeIsWorkOriginXY};
}

// A controller that is neither a Grbl nor a Smoothie gives 0, as the TinyG row expects. A row with
// a non-zero interval therefore also requires its class to derive from one of the two.
double PollSecondsOf(const ICNCController& controller) {
  if (const auto* grbl = dynamic_cast<const Grbl*>(&controller)) return grbl->GetPollInterval();
  if (const auto* smoothie = dynamic_cast<const Smoothie*>(&controller)) return smoothie->GetPollInterval();
  return 0;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FactoryCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const FactoryCase& c, std::ostream* out) { *out << c.type.name(); }

class FactoryTable : public ::testing::TestWithParam<FactoryCase> {};

TEST_P(FactoryTable, MakesTheRowsControllerAndASerialPortList) {
  const FactoryCase& c = GetParam();
  const ControllerKit kit = MakeControllerKit(c.name);
  ASSERT_NE(kit.Controller, nullptr);
  // typeid of the dereferenced pointer gives the exact dynamic class, so a subclass of the
  // expected controller fails here, where a dynamic_cast would let it pass.
  EXPECT_EQ(typeid(*kit.Controller), c.type);
  EXPECT_EQ(kit.StoredName, c.storedName);
  EXPECT_NE(dynamic_cast<SerialPortEnumerator*>(kit.Enumerator.get()), nullptr);
  EXPECT_EQ(PollSecondsOf(*kit.Controller), c.pollSeconds);
  const ICNCController::Capabilities kind = kit.Controller->GetCapabilities();
  EXPECT_EQ(kind.RunsToolpaths, c.kind.RunsToolpaths);
  EXPECT_EQ(kind.QueueMeansHeld, c.kind.QueueMeansHeld);
  EXPECT_EQ(kind.HomeIsWorkOriginXY, c.kind.HomeIsWorkOriginXY);

  // The port is opened at the row's baud rate.
  PseudoTerminal terminal;
  ASSERT_TRUE(kit.Controller->Connect(terminal.SlaveName()));
  termios settings{};
  // On Linux, reading the settings through the master side yields those of the slave side, which
  // is the end the controller opened and configured.
  ASSERT_EQ(::tcgetattr(terminal.MasterFd(), &settings), 0);
  EXPECT_EQ(::cfgetospeed(&settings), c.baudRate);
  kit.Controller->Disconnect();
}

// Names match exactly: "Grbl 0.9" gives Grbl0, while a lower-case g or a trailing space gives
// Grbl1, stored as "Grbl".
INSTANTIATE_TEST_SUITE_P(
    Table, FactoryTable,
    ::testing::Values(
        FactoryCase{L"Emblaser 1", typeid(Emblaser), L"Emblaser 1", B115200, 2.0, Kind(true, true, true)},
        FactoryCase{L"Emblaser 1 (Rev 2)", typeid(Emblaser1_2), L"Emblaser 1 (Rev 2)", B115200, 1.0,
                    Kind(true, false, true)},
        FactoryCase{L"TinyG", typeid(TinyG), L"TinyG", B115200, 0, Kind(false, true, false)},
        FactoryCase{L"Smoothie", typeid(Smoothie), L"Smoothie", B9600, 0.5, Kind(true, true, false)},
        FactoryCase{L"Grbl 0.9", typeid(Grbl0), L"Grbl 0.9", B115200, 1.0, Kind(true, true, false)},
        FactoryCase{L"Grbl", typeid(Grbl1), L"Grbl", B115200, 0.5, Kind(true, false, false)},
        FactoryCase{L"grbl 0.9", typeid(Grbl1), L"Grbl", B115200, 0.5, Kind(true, false, false)},
        FactoryCase{L"Grbl 0.9 ", typeid(Grbl1), L"Grbl", B115200, 0.5, Kind(true, false, false)},
        FactoryCase{L"", typeid(Grbl1), L"Grbl", B115200, 0.5, Kind(true, false, false)}));

TEST(ControllerFactory, RolandRowWithTheDeviceLibrary) {
  // Declared before the kit, so it is destroyed after the controller and enumerator made under it.
  SimulatorEnvironment simulator;
  const ControllerKit kit = MakeControllerKit(L"Roland");
  EXPECT_NE(dynamic_cast<RolandController*>(kit.Controller.get()), nullptr);
  EXPECT_NE(dynamic_cast<RolandDeviceEnumerator*>(kit.Enumerator.get()), nullptr);
  EXPECT_EQ(kit.StoredName, L"Roland");
  const ICNCController::Capabilities kind = kit.Controller->GetCapabilities();
  EXPECT_TRUE(kind.RunsToolpaths);
  EXPECT_TRUE(kind.QueueMeansHeld);
  EXPECT_FALSE(kind.HomeIsWorkOriginXY);
}

TEST(ControllerFactory, RolandRowWithoutTheDeviceLibraryFailsInTheCore) {
  TemporaryFolder home;
  ScopedEnvironment environment;
  environment.Set("XDG_DATA_HOME", home.Native());
  SimulatorEnvironment simulator;
  // The temporary folder is new and nothing creates "missing" in it, so loading the library has to
  // fail.
  simulator.UseLibrary(home.Native() + "/missing/libDE3SDKAPI.so");
  EXPECT_THROW(MakeControllerKit(L"Roland"), std::exception);

  FeedwellApp app;
  app.CreateController(L"Grbl");
  const auto serialList = app.GetDeviceEnumerator();
  std::vector<std::wstring> errors;
  std::vector<std::shared_ptr<ICNCController>> announced;
  // Connected after the Grbl controller is made, so both lists hold just what the Roland attempt
  // causes.
  app.ErrorMessage.connect([&](const std::wstring& text) { errors.push_back(text); });
  app.ControllerChanged.connect([&](std::shared_ptr<ICNCController> c) { announced.push_back(c); });
  ::testing::internal::CaptureStdout();
  app.CreateController(L"Roland");
  const std::string printed = ::testing::internal::GetCapturedStdout();
  // A failed change leaves no controller, not the earlier Grbl one, yet the earlier device list
  // stays. Listeners get a single null announcement.
  EXPECT_EQ(app.GetController(), nullptr);
  EXPECT_EQ(app.GetDeviceEnumerator(), serialList);
  EXPECT_EQ(errors, (std::vector<std::wstring>{L"Cannot initialise Roland controller - inspect application log for details."}));
  EXPECT_EQ(announced, (std::vector<std::shared_ptr<ICNCController>>{nullptr}));
  EXPECT_NE(printed.find("Can't establish Roland Controller. Reason: \""), std::string::npos) << printed;
}

TEST(ControllerFactory, FailedDeviceJobIsToldTheUser) {
  TemporaryFolder home;
  ScopedEnvironment environment;
  environment.Set("XDG_DATA_HOME", home.Native());
  SimulatorEnvironment simulator;
  auto spooler = std::make_shared<RecordingPrintSpooler>();
  spooler->FailAt(RecordingPrintSpooler::Step::Write, "no queue");
  // This factory ignores the requested name and builds the Roland kit around the failing spooler,
  // which the test could not pass in through MakeControllerKit.
  FeedwellApp app([&](const std::wstring&) {
    return ControllerKit{std::make_shared<RolandController>(spooler), std::make_shared<RolandDeviceEnumerator>(),
                         L"Roland"};
  });
  app.CreateController(L"Roland");
  std::vector<std::wstring> errors;
  app.ErrorMessage.connect([&](const std::wstring& text) { errors.push_back(text); });
  ASSERT_TRUE(app.GetController()->Connect("DE-3"));
  app.Poll();
  app.GetController()->RunToolpath(MakeJobFile("G0 X1\n"));
  const auto deadline = std::chrono::steady_clock::now() + ForThisBuild(std::chrono::seconds(20));
  // The error reaches the signal while the app is polled, so the loop keeps polling until it
  // arrives or the deadline passes.
  while (errors.empty() && std::chrono::steady_clock::now() < deadline) {
    app.Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Stops the test if the wait timed out, since errors[0] below would then read past an empty
  // vector.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find(L"Sending toolpath failed"), std::wstring::npos);
}

TEST(ControllerFactory, BackendLineNamesTheRealClass) {
  TemporaryFolder home;
  ScopedEnvironment environment;
  environment.Set("XDG_DATA_HOME", home.Native());
  FeedwellApp app;
  ::testing::internal::CaptureStdout();
  app.CreateController(L"Emblaser 1 (Rev 2)");
  const std::string printed = ::testing::internal::GetCapturedStdout();
  // Three names are in play for one controller: the class Emblaser1_2 in the printed line, the
  // requested name in the settings, and "Emblaser 1.2" from GetName.
  EXPECT_NE(printed.find("Using class Emblaser1_2 backend"), std::string::npos) << printed;
  EXPECT_EQ(app.GetConfig().Controller, L"Emblaser 1 (Rev 2)");
  EXPECT_EQ(app.GetController()->GetName(), "Emblaser 1.2");
}

}  // namespace
