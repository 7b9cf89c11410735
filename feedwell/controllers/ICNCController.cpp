/*
 * Gives the machine interface its default answers and the one way to its signals. The signals are
 * protected members, so a derived controller emits them directly while outside code can only
 * attach slots through the Connect methods, each of which hands back the Boost connection. The
 * defaults describe a machine with no special abilities: a kind that differs overrides them, and
 * those that depend on each other must be overridden together.
 */
#include "feedwell/controllers/ICNCController.h"

using boost::signals2::connection;

ICNCController::~ICNCController() = default;

// The empty braces take the member defaults, so a new capability needs a default that suits every
// kind which doesn't override this.
ICNCController::Capabilities ICNCController::GetCapabilities() const { return {}; }

std::optional<JobRefusal> ICNCController::CheckStart(const std::shared_ptr<const JobFile>&) const { return std::nullopt; }

// Returned by reference, so an override must hand out an object that outlives the call.
const RealtimeCommands& ICNCController::GetRealtimeCommands() const { return RealtimeCommands::None(); }

// Dispatches to the kind's own EmergencyStop, with no hold before it; that is why IsStopping can
// be false by default. A kind that holds first and resets later has to override both.
void ICNCController::StopJobAndMachine() { EmergencyStop(); }

bool ICNCController::IsStopping() const { return false; }

bool ICNCController::IsAsleep() const { return GetMachineState().State == MachineStateKind::Sleep; }

bool ICNCController::HoldsLines() const { return false; }

// The returned connection does not disconnect when it is destroyed. A slot that refers to an
// object must be disconnected before that object goes, or held in a scoped_connection. Connecting
// the same function twice makes it run twice.
connection ICNCController::ConnectLineReceived(const TextSignal::slot_type& f) {
  return LineReceived.connect(f);
}
connection ICNCController::ConnectLineSent(const TextSignal::slot_type& f) {
  return LineSent.connect(f);
}
connection ICNCController::ConnectCoordinateSystemChanged(const StateSignal::slot_type& f) {
  return CoordinateSystemChanged.connect(f);
}
// Connecting replays nothing: the slot hears later changes only, so a new listener reads
// GetMachineState for the present state.
connection ICNCController::ConnectStateChanged(const StateSignal::slot_type& f) {
  return StateChanged.connect(f);
}
connection ICNCController::ConnectPositionChanged(const StateSignal::slot_type& f) {
  return PositionChanged.connect(f);
}
connection ICNCController::ConnectPropertiesChanged(const PropertiesSignal::slot_type& f) {
  return PropertiesChanged.connect(f);
}
connection ICNCController::ConnectOffsetsChanged(const StateSignal::slot_type& f) {
  return OffsetsChanged.connect(f);
}
connection ICNCController::ConnectPositionXYSet(const NoticeSignal::slot_type& f) {
  return PositionXYSet.connect(f);
}
connection ICNCController::ConnectPositionZSet(const NoticeSignal::slot_type& f) {
  return PositionZSet.connect(f);
}
connection ICNCController::ConnectConnectionChanged(const ConnectionSignal::slot_type& f) {
  return ConnectionChanged.connect(f);
}
connection ICNCController::ConnectToolpathStarted(const NoticeSignal::slot_type& f) {
  return ToolpathStarted.connect(f);
}
// The first number still includes the line just answered: a job of 3 lines gives (3, 3), (2, 3),
// (1, 3), so the lines done are total - remaining + 1.
connection ICNCController::ConnectProgressChanged(const ProgressSignal::slot_type& f) {
  return ProgressChanged.connect(f);
}
connection ICNCController::ConnectToolpathFinished(const NoticeSignal::slot_type& f) {
  return ToolpathFinished.connect(f);
}
connection ICNCController::ConnectWorkZeroXYSet(const NoticeSignal::slot_type& f) {
  return WorkZeroXYSet.connect(f);
}
connection ICNCController::ConnectWorkZeroZSet(const NoticeSignal::slot_type& f) {
  return WorkZeroZSet.connect(f);
}
connection ICNCController::ConnectReserved(const NoticeSignal::slot_type& f) {
  return Reserved.connect(f);
}
connection ICNCController::ConnectProbeCompleted(const ProbeSignal::slot_type& f) {
  return ProbeCompleted.connect(f);
}
connection ICNCController::ConnectFeedOverrideChanged(const OverrideSignal::slot_type& f) {
  return FeedOverrideChanged.connect(f);
}
connection ICNCController::ConnectSpindleOverrideChanged(const OverrideSignal::slot_type& f) {
  return SpindleOverrideChanged.connect(f);
}
connection ICNCController::ConnectConnectionNotice(const TextSignal::slot_type& f) {
  return ConnectionNotice.connect(f);
}
connection ICNCController::ConnectToolpathStopped(const TextSignal::slot_type& f) {
  return ToolpathStopped.connect(f);
}
connection ICNCController::ConnectToolpathLineRefused(const LineRefusedSignal::slot_type& f) {
  return ToolpathLineRefused.connect(f);
}
connection ICNCController::ConnectMachineSilent(const QuestionSignal::slot_type& f) { return MachineSilent.connect(f); }
connection ICNCController::ConnectRestUnshown(const QuestionSignal::slot_type& f) {
  return RestUnshown.connect(f);
}
// A listener that shows questions needs this one too, matching by number, or a question that has
// lapsed stays on display.
connection ICNCController::ConnectQuestionWithdrawn(const QuestionSignal::slot_type& f) {
  return QuestionWithdrawn.connect(f);
}
connection ICNCController::ConnectCommandRefused(const TextSignal::slot_type& f) {
  return CommandRefused.connect(f);
}
connection ICNCController::ConnectAlarmRaised(const TextSignal::slot_type& f) {
  return AlarmRaised.connect(f);
}
connection ICNCController::ConnectHomingCompleted(const NoticeSignal::slot_type& f) {
  return HomingCompleted.connect(f);
}
