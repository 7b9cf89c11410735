/*
 * Checks what the controller base does by itself when a new machine state or new properties are
 * published: which differences it notices, which signals it raises and in what order, and which
 * values it takes over. Each test hands a whole MachineState or MachineProperties to the stub's
 * opened-up helpers, then reads the signals from a SignalLog and the values through the getters.
 * Taking the log empties it, so an expectation covers just what came since the last take. No port
 * or timer is involved: the signals have arrived when the publishing call returns.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "feedwell/controllers/BaseCNCController.h"

namespace {

// The base with every machine operation doing nothing, and its publishing helpers opened up.
class StubController : public BaseCNCController {
 public:
  using BaseCNCController::UpdateMachineProperties;
  using BaseCNCController::UpdateMachineState;

  // None of these overrides publishes anything, so a test sees only the changes it makes itself
  // through the two helpers above.
  bool Connect(const std::string&) override { return false; }
  void Disconnect() override {}
  void SetOptionFlag(bool) override {}
  void RunToolpath(std::shared_ptr<const JobFile>) override {}
  void SendCommand(const std::string&) override {}
  void ApplyMachineProperties(const MachineProperties&) override {}
  void EmergencyStop() override {}
  void Pause() override {}
  void Resume() override {}
  bool IsPaused() const override { return false; }
  void MoveTo(const geVector3&) override {}
  void MoveToXY(const geVector2&) override {}
  MotionVerdict Jog(const geVector3&) override { return MotionVerdict::Out(); }
  void JogZ(double) override {}
  MotionVerdict Home() override { return MotionVerdict::Out(); }
  void ProbeZ() override {}
  void RequestSettings() override {}
  void RequestStatus() override {}
  bool Update() override { return true; }
  void UseWorkCoordinates() override {}
  void UseMachineCoordinates() override {}
  void SetWorkZero(double, double, double) override {}
  void SetWorkZeroXY(double, double) override {}
  void SetWorkZeroZ(double) override {}
  void SelectCoordinateSystem(int) override {}
  void ZeroPosition() override {}
  void ZeroPositionXY() override {}
  void ZeroPositionZ() override {}
  void SetPosition(double, double, double) override {}
  void SetPositionXY(double, double) override {}
  void SetPositionZ(double) override {}
  void SetTravelLimits() override {}
  void SetTravelLimitsXY() override {}
  void SetTravelLimitsZ() override {}
  void AdjustFeedOverride(double) override {}
  void AdjustSpindleOverride(double) override {}
  std::string GetFirmwareVersion() const override { return {}; }
  std::string GetPostProcessorName() const override { return {}; }
  std::string GetName() const override { return "Stub"; }
  void RequestMachineProperties() override {}

  void EmitReserved() { Reserved(); }
};

// Records the signals of a controller in the order they arrive.
class SignalLog {
 public:
  // The slots capture this, so a log must stay where it was built. In the tests it is declared
  // after its controller and therefore goes first, taking its slots with it.
  explicit SignalLog(ICNCController& c) {
    keep(c.ConnectCoordinateSystemChanged([this](const MachineState&) { add("coordinates"); }));
    keep(c.ConnectStateChanged([this](const MachineState& s) {
      // The state is logged as its enum number, so Idle appears as "state 1" in the expectations.
      add("state " + std::to_string(static_cast<int>(s.State)));
    }));
    keep(c.ConnectPositionChanged([this](const MachineState&) { add("position"); }));
    keep(c.ConnectOffsetsChanged([this](const MachineState&) { add("offsets"); }));
    keep(c.ConnectConnectionChanged(
        [this](bool connected) { add(connected ? "connected" : "disconnected"); }));
    keep(c.ConnectFeedOverrideChanged([this](double from, double to) {
      add("feed " + std::to_string(int(from)) + "->" + std::to_string(int(to)));
    }));
    keep(c.ConnectSpindleOverrideChanged([this](double from, double to) {
      add("spindle " + std::to_string(int(from)) + "->" + std::to_string(int(to)));
    }));
    keep(c.ConnectPropertiesChanged([this](const MachineProperties&) { add("properties"); }));
  }
  // Leaves an empty list behind, so two takes in a row give the events once and then nothing.
  std::vector<std::string> Take() { return std::exchange(events_, {}); }

 private:
  void add(const std::string& e) { events_.push_back(e); }
  // A scoped_connection disconnects when it is destroyed; with a plain connection the controller
  // could still call a slot whose log is gone.
  void keep(boost::signals2::connection c) { connections_.emplace_back(c); }
  std::vector<std::string> events_;
  std::vector<boost::signals2::scoped_connection> connections_;
};

// A first publish is compared with the values a new controller starts with, so a field counts as
// changed there only when it differs from its default.
TEST(BaseCNCController, Defaults) {
  StubController c;
  EXPECT_EQ(c.GetJogFeedRate(), 25.0);
  c.SetJogFeedRate(3.5);
  EXPECT_EQ(c.GetJogFeedRate(), 3.5);
  EXPECT_EQ(c.GetMachineState().State, MachineStateKind::Initializing);
  EXPECT_EQ(c.GetMachineProperties().Axes[2].TravelMax, 150.0);
}

// A machine that reads no G-code (the DE-3) leaves a job from the network to whichever machine runs
// it later: what any firmware takes as a settings write is refused, after what no machine takes.
TEST(BaseCNCController, AJobFromTheNetworkHoldsNoFirmwaresSettingsWrite) {
  // The stub is a temporary that is gone after this statement, so the check it returns has to work
  // without its controller.
  const ToolpathCheck check = StubController().GetToolpathCheck();
  for (const char* program : {"$N0.0=G0X5\n", "G1 X1\nM500\n", "G1 X1\nG1 X2\n$xvm=1000\n"}) {
    const auto refusal = check(program);
    ASSERT_TRUE(refusal) << program;
    // The refused line is the last one of each program, so its number, counted from 1, equals the
    // number of line feeds: 1, 2 and 3.
    EXPECT_EQ(refusal->Line, static_cast<int>(std::count(program, program + std::strlen(program), '\n'))) << program;
  }
  // Reading the settings with "$$" is no write, and a "?" inside a line does not matter to this
  // check either.
  EXPECT_FALSE(check("G1 X1 ?\n$$\n"));
  ASSERT_TRUE(check(" \n"));
  EXPECT_EQ(check(" \n")->Describe(), "it holds nothing to send");
}

// With the coordinate system left at its default the work offset is G54's, and the total adds
// G92's to it axis by axis: 1 + 10, 2 + 20, 3 + 30.
TEST(BaseCNCController, Offsets) {
  StubController c;
  MachineState next;
  next.Offsets[MachineState::OffsetG54] = geVector3(1, 2, 3);
  next.Offsets[MachineState::OffsetG92] = geVector3(10, 20, 30);
  c.UpdateMachineState(next);
  EXPECT_EQ(c.GetWorkOffset(), geVector3(1, 2, 3));
  EXPECT_EQ(c.GetPositionOffset(), geVector3(10, 20, 30));
  EXPECT_EQ(c.GetTotalOffset(), geVector3(11, 22, 33));
}

// The connection reports itself as connected, yet a published state change must not reach its
// slot.
TEST(BaseCNCController, ReservedSignalIsNeverCalledThroughItsConnection) {
  StubController c;
  int calls = 0;
  boost::signals2::scoped_connection connection = c.ConnectReserved([&] { ++calls; });
  EXPECT_TRUE(connection.connected());
  MachineState next;
  next.State = MachineStateKind::Run;
  c.UpdateMachineState(next);
  EXPECT_EQ(calls, 0);
}

// One publish changes something for every signal expected below, so their order shows: a listener
// that hears "connected" last has already been told of the overrides, state, position and offsets.
TEST(BaseCNCController, UpdateEmitsWhatChangedInOrder) {
  StubController c;
  SignalLog log(c);
  MachineState next;
  EXPECT_FALSE(c.UpdateMachineState(next)) << "nothing differs from the default";
  EXPECT_TRUE(log.Take().empty());

  next.State = MachineStateKind::Idle;
  next.Connected = true;
  next.CoordinateSystem = 1;
  next.MachinePosition = geVector3(1, 0, 0);
  next.Offsets[MachineState::OffsetG55] = geVector3(0, 0, 2);
  next.FeedOverride = 120;
  next.SpindleOverride = 50;
  EXPECT_TRUE(c.UpdateMachineState(next));
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"feed 100->120", "spindle 100->50", "coordinates",
                                                  "state 1", "position", "offsets", "connected"}));
  // The same state again is no change, which shows that the first publish stored what it compared.
  EXPECT_FALSE(c.UpdateMachineState(next));
  EXPECT_TRUE(log.Take().empty());
}

// Each case changes a single field. The return value must still be true, since it is the caller's
// only hint: no signal tells of these fields.
TEST(BaseCNCController, QuietFieldsCountAsChangesWithoutSignals) {
  struct Case {
    const char* name;
    void (*change)(MachineState&);
  };
  for (const Case& c :
       {Case{"velocity", [](MachineState& s) { s.Velocity = 3; }},
        Case{"line", [](MachineState& s) { s.LineNumber = 7; }},
        Case{"units", [](MachineState& s) { s.Units = 0; }},
        Case{"motion", [](MachineState& s) { s.MotionMode = 1; }},
        Case{"plane", [](MachineState& s) { s.Plane = 2; }},
        Case{"feed mode", [](MachineState& s) { s.FeedRateMode = 1; }},
        Case{"reserved", [](MachineState& s) { s.ReservedModeB = 1; }},
        Case{"offset", [](MachineState& s) { s.WorkCoordinateOffset = geVector3(0, 1, 0); }},
        Case{"rapid", [](MachineState& s) { s.RapidOverride = 50; }}}) {
    StubController controller;
    SignalLog log(controller);
    MachineState next;
    c.change(next);
    EXPECT_TRUE(controller.UpdateMachineState(next)) << c.name;
    EXPECT_TRUE(log.Take().empty()) << c.name;
    const MachineState published = controller.GetMachineState();
    // Comparing the bytes covers the whole struct at once, so it also shows that no other field
    // was altered on the way. It needs a MachineState made of plain values.
    EXPECT_EQ(std::memcmp(&published, &next, sizeof next), 0) << c.name << " is taken over";
  }
}

// NaN is unequal to itself, so a plain comparison would find a new position at every update and
// raise the signal without end. The second publish must find two NaNs alike.
TEST(BaseCNCController, NaNPositionIsOneChangeNotOnePerUpdate) {
  StubController c;
  SignalLog log(c);
  MachineState next;
  next.WorkPosition.x = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(c.UpdateMachineState(next));
  EXPECT_EQ(log.Take(), std::vector<std::string>{"position"});
  EXPECT_FALSE(c.UpdateMachineState(next));
  EXPECT_TRUE(log.Take().empty());
}

TEST(BaseCNCController, PropertiesCarryOnlyLimitsAndHoming) {
  StubController c;
  SignalLog log(c);
  MachineProperties next;
  // Neither field counts as a change: no signal comes, and the published microsteps stay at the
  // default 8.
  next.Motors[0].Microsteps = 32;
  next.ModelName = "model";
  c.UpdateMachineProperties(next);
  EXPECT_TRUE(log.Take().empty());
  EXPECT_EQ(c.GetMachineProperties().Motors[0].Microsteps, 8);

  next.Axes[1].TravelMin = -5;
  c.UpdateMachineProperties(next);
  EXPECT_EQ(log.Take(), std::vector<std::string>{"properties"});
  // Two fields change in one publish, and one signal tells of both.
  next.HomingEnabled = true;
  next.Axes[2].TravelMax = 80;
  c.UpdateMachineProperties(next);
  EXPECT_EQ(log.Take(), std::vector<std::string>{"properties"});
  const MachineProperties published = c.GetMachineProperties();
  EXPECT_TRUE(published.HomingEnabled);
  EXPECT_EQ(published.Axes[1].TravelMin, -5);
  EXPECT_EQ(published.Axes[2].TravelMax, 80);
  // The name was in every publish since the first, and even those that changed a limit did not
  // carry it over.
  EXPECT_TRUE(published.ModelName.empty());
  c.UpdateMachineProperties(next);
  EXPECT_TRUE(log.Take().empty());
}

}  // namespace
