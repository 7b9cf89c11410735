#include "feedwell/controllers/TinyG.h"

#include <initializer_list>
#include <optional>
#include <utility>

#include <fmt/format.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "feedwell/controllers/Grbl0Streamer.h"
#include "support/text/StringHelpers.h"

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// The rate of a drive-to move, in millimetres a minute.
const std::string kMoveFeed = "F2450";

// One compact object: members writes what stands between its braces. Empty when a member could
// not be written (RapidJSON refuses numbers that are not finite).
template <typename Members>
std::string JsonObject(Members members) {
  rapidjson::StringBuffer buffer;
  Writer writer(buffer);
  writer.StartObject();
  if (!members(writer)) return {};
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

bool Key(Writer& writer, const char* name) { return writer.Key(name); }

// {"name": text}
std::string TextObject(const char* name, const std::string& text) {
  return JsonObject([&](Writer& w) {
    return Key(w, name) && w.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
  });
}

std::string IntObject(const char* name, int value) {
  return JsonObject([&](Writer& w) { return Key(w, name) && w.Int(value); });
}

// {"name": {"member": number, ...}}, each number a double.
std::string NumbersObject(const char* name,
                          std::initializer_list<std::pair<const char*, double>> numbers) {
  return JsonObject([&](Writer& w) {
    if (!Key(w, name) || !w.StartObject()) return false;
    for (const auto& [member, value] : numbers) {
      if (!Key(w, member) || !w.Double(value)) return false;
    }
    return w.EndObject();
  });
}

// {"system": {"X": number, ...}}: the origin of a coordinate system at which the given machine
// coordinates read 0 over the G92 offset, for their axes only.
std::string OriginObject(const char* system, const MotionLines::Axes& machine, const geVector3& g92) {
  return JsonObject([&](Writer& w) {
    if (!Key(w, system) || !w.StartObject()) return false;
    const std::pair<const char*, const std::optional<double>*> kAxes[] = {{"X", &machine.X}, {"Y", &machine.Y}, {"Z", &machine.Z}};
    for (int i = 0; i < 3; ++i) {
      const auto& [axis, value] = kAxes[i];
      if (*value && (!Key(w, axis) || !w.Double(**value - g92[i]))) return false;
    }
    return w.EndObject();
  });
}

const rapidjson::Value* Member(const rapidjson::Value& object, const char* name) {
  const auto found = object.FindMember(name);
  return found == object.MemberEnd() ? nullptr : &found->value;
}

// {"name": {"x": number, "y": number, "z": number}}; none unless all three are numbers.
std::optional<geVector3> TripleMember(const rapidjson::Value& object, const char* name) {
  const rapidjson::Value* triple = Member(object, name);
  if (!triple || !triple->IsObject()) return std::nullopt;
  geVector3 value(0, 0, 0);
  const char* const kAxes[] = {"x", "y", "z"};
  for (int i = 0; i < 3; ++i) {
    const rapidjson::Value* axis = Member(*triple, kAxes[i]);
    if (!axis || !axis->IsNumber()) return std::nullopt;
    value[i] = axis->GetDouble();
  }
  return value;
}

// Members of the wrong type are left out: the field keeps its value.
void ReadDouble(const rapidjson::Value& object, const char* name, double& field) {
  const rapidjson::Value* value = Member(object, name);
  if (value && value->IsNumber()) field = value->GetDouble();
}

void ReadInt(const rapidjson::Value& object, const char* name, int32_t& field) {
  const rapidjson::Value* value = Member(object, name);
  if (value && value->IsInt()) field = value->GetInt();
}

void ReadAxisSettings(const rapidjson::Value& group, MachineProperties::AxisBlock& axis) {
  ReadInt(group, "am", axis.AxisMode);
  ReadDouble(group, "vm", axis.VelocityMax);
  ReadDouble(group, "fr", axis.FeedrateMax);
  ReadDouble(group, "tm", axis.TravelMax);
  ReadDouble(group, "tn", axis.TravelMin);
  ReadDouble(group, "ra", axis.AxisValue0);
  ReadDouble(group, "jm", axis.JerkMax);
  ReadDouble(group, "jh", axis.JerkHoming);
  ReadDouble(group, "jd", axis.JunctionDeviation);
  ReadInt(group, "sn", axis.SwitchModeMin);
  ReadInt(group, "sx", axis.SwitchModelMax);
  ReadDouble(group, "sv", axis.SearchVelocity);
  ReadDouble(group, "lv", axis.LatchVelocity);
  ReadDouble(group, "lb", axis.LatchBackoff);
  ReadDouble(group, "zb", axis.ZeroBackoff);
}

void ReadStatusReport(const rapidjson::Value& report, MachineState& state) {
  if (!report.IsObject() || report.MemberCount() == 0) return;
  ReadInt(report, "line", state.LineNumber);
  ReadDouble(report, "posx", state.WorkPosition.x);
  ReadDouble(report, "posy", state.WorkPosition.y);
  ReadDouble(report, "posz", state.WorkPosition.z);
  ReadDouble(report, "mpox", state.MachinePosition.x);
  ReadDouble(report, "mpoy", state.MachinePosition.y);
  ReadDouble(report, "mpoz", state.MachinePosition.z);
  ReadDouble(report, "ofsx", state.WorkCoordinateOffset.x);
  ReadDouble(report, "ofsy", state.WorkCoordinateOffset.y);
  ReadDouble(report, "ofsz", state.WorkCoordinateOffset.z);
  geVector3& g56 = state.Offsets[MachineState::OffsetG56];
  ReadDouble(report, "g56x", g56.x);
  ReadDouble(report, "g56y", g56.y);
  ReadDouble(report, "g56z", g56.z);
  ReadInt(report, "coor", state.CoordinateSystem);
  int32_t status = -1;
  ReadInt(report, "stat", status);
  static const MachineStateKind states[] = {
      MachineStateKind::Initializing, MachineStateKind::Idle,  MachineStateKind::Alarm,
      MachineStateKind::Sleep,        MachineStateKind::End,   MachineStateKind::Cycle,
      MachineStateKind::Hold,         MachineStateKind::Probe, MachineStateKind::Run,
      MachineStateKind::Home,
  };
  if (status >= 0 && status < static_cast<int32_t>(std::size(states))) state.State = states[status];
}

std::optional<int32_t> IntMember(const rapidjson::Value& object, const char* name) {
  const rapidjson::Value* value = Member(object, name);
  if (!value || !value->IsInt()) return std::nullopt;
  return value->GetInt();
}

// The modes among the values of an answer, as the board numbers them.
void ReadModes(const rapidjson::Value& result, GcodeModesReport& modes) {
  if (const auto unit = IntMember(result, "unit")) modes.TakeInches(*unit == 0);
  if (const auto distance = IntMember(result, "dist")) modes.TakeIncremental(*distance == 1);
  if (const auto feedMode = IntMember(result, "frmo")) modes.TakeInverseTime(*feedMode == 1);
  // 5 is the probe; 6 on are the canned cycles, none of which a line can set without its move.
  static const char* const kMotions[] = {"G0", "G1", "G2", "G3", "G80", "G38.2"};
  if (const auto motion = IntMember(result, "momo"); motion && *motion >= 0) {
    modes.TakeMotion(*motion < 6 ? kMotions[*motion] : "G81");
  }
  if (const rapidjson::Value* feed = Member(result, "feed"); feed && feed->IsNumber()) modes.TakeFeed(feed->GetDouble());
}

bool ParseObject(const std::string& reply, rapidjson::Document& document) {
  document.Parse(reply.c_str(), reply.size());
  return !document.HasParseError() && document.IsObject();
}

}  // namespace

TinyG::TinyG() : BaseSerialCNCController(BaudRate(115200)) {}

Answer TinyG::AnswerOf(const std::string& reply) {
  rapidjson::Document document;
  if (!ParseObject(reply, document) || !document.HasMember("r")) return Answer::None;
  const rapidjson::Value* footer = Member(document, "f");
  const bool refused = footer && footer->IsArray() && footer->Size() > 1 && (*footer)[1].IsInt() &&
                       (*footer)[1].GetInt() != 0;
  return refused ? Answer::Refused : Answer::Accepted;
}

std::unique_ptr<IAsioStreamer> TinyG::CreateStreamer(IAsioConnector* port) {
  return std::make_unique<Grbl0Streamer>(port, GetRealtimeCommands(), &TinyG::AnswerOf);
}

FirmwareTextRules TinyG::TextRules() const { return {RealtimeCommands::TinyG(), 0}; }

void TinyG::QueueObject(const std::string& object, int confirmations) {
  if (!object.empty()) QueueConfirmedLine(object, confirmations);
}

void TinyG::QueueCode(const std::string& code, int confirmations) {
  QueueObject(TextObject("gc", code), confirmations);
}

std::vector<TinyG::OwnLine> TinyG::InMillimetres(const std::vector<OwnLine>& objects) const {
  std::vector<OwnLine> lines = {{TextObject("gc", motion_.Millimetres())}};
  for (const OwnLine& object : objects) {
    if (!object.Text.empty()) lines.push_back(object);
  }
  return lines;
}

void TinyG::QueueInMillimetres(const std::vector<OwnLine>& objects) { QueueKeepingModes(InMillimetres(objects)); }

std::vector<std::string> TinyG::ModesQuery() const {
  std::vector<std::string> query;
  for (const char* name : {"unit", "dist", "momo", "feed", "frmo"}) query.push_back(TextObject(name, ""));
  return query;
}

MotionLines::Around TinyG::ModesAround(const GcodeModes& modes) const {
  MotionLines::Around around = motion_.KeepModes(modes);
  for (std::vector<std::string>* lines : {&around.Before, &around.After}) {
    for (std::string& code : *lines) code = TextObject("gc", code);
  }
  return around;
}

void TinyG::RequestMachineProperties() {
  QueueObject(IntObject("ej", 1));
  // The host port has no software flow control, so the board must not expect it; the streamer's
  // character count keeps its receive buffer from overflowing.
  QueueObject(IntObject("ex", 0));
  QueueObject(IntObject("sv", 1));
  QueueObject(IntObject("qv", 2));
  const std::string reportMembers = JsonObject([](Writer& w) {
    if (!Key(w, "sr") || !w.StartObject()) return false;
    for (const char* member : {"mpox", "mpoy", "mpoz", "ofsx", "ofsy", "ofsz", "g56x", "g56y",
                               "g56z", "coor", "stat"}) {
      if (!Key(w, member) || !w.Bool(true)) return false;
    }
    return w.EndObject();
  });
  QueueObject(reportMembers);
  QueueObject(reportMembers);
  QueueObject(JsonObject([](Writer& w) {
    if (!Key(w, "g54") || !w.StartObject()) return false;
    for (const char* axis : {"x", "y", "z", "a", "b", "c"}) {
      if (!Key(w, axis) || !w.Int(0)) return false;
    }
    return w.EndObject();
  }));
  QueueCode("G54");
  QueueCode("G90");
  Update();
}

void TinyG::ApplyMachineProperties(const MachineProperties& properties) {
  // The board reads the travels, rates and lengths in the units it is in.
  std::vector<OwnLine> objects;
  const char* motorNames[] = {"1", "2", "3"};
  for (int i = 0; i < MachineProperties::MotorCount; ++i) {
    const MachineProperties::MotorBlock& motor = properties.Motors[i];
    objects.push_back({JsonObject([&](Writer& w) {
      return Key(w, motorNames[i]) && w.StartObject() && Key(w, "ma") && w.Int(motor.MotorMapping) &&
             Key(w, "sa") && w.Double(motor.StepAngle) && Key(w, "tr") &&
             w.Double(motor.TravelPerRevolution) && Key(w, "mi") && w.Int(motor.Microsteps) &&
             Key(w, "po") && w.Int(motor.Polarity) && Key(w, "pm") && w.Int(motor.PowerModel) &&
             w.EndObject();
    })});
  }
  const char* axisNames[] = {"x", "y", "z"};
  for (int i = 0; i < MachineProperties::AxisCount; ++i) {
    const MachineProperties::AxisBlock& axis = properties.Axes[i];
    objects.push_back({JsonObject([&](Writer& w) {
      return Key(w, axisNames[i]) && w.StartObject() && Key(w, "am") && w.Int(axis.AxisMode) &&
             Key(w, "vm") && w.Double(axis.VelocityMax) && Key(w, "fr") &&
             w.Double(axis.FeedrateMax) && Key(w, "jm") && w.Double(axis.JerkMax) &&
             Key(w, "jd") && w.Double(axis.JunctionDeviation) && Key(w, "sn") &&
             w.Int(axis.SwitchModeMin) && Key(w, "sx") && w.Int(axis.SwitchModelMax) &&
             Key(w, "tm") && w.Double(axis.TravelMax) && Key(w, "jh") &&
             w.Double(axis.JerkHoming) && Key(w, "sv") && w.Double(axis.SearchVelocity) &&
             Key(w, "lv") && w.Double(axis.LatchVelocity) && Key(w, "lb") &&
             w.Double(axis.LatchBackoff) && Key(w, "zb") && w.Double(axis.ZeroBackoff) &&
             w.EndObject();
    })});
  }
  objects.push_back({JsonObject([](Writer& w) {
    return Key(w, "a") && w.StartObject() && Key(w, "sn") && w.Int(0) && Key(w, "sx") &&
           w.Int(0) && w.EndObject();
  })});
  QueueInMillimetres(objects);
}

bool TinyG::ProcessLine(const std::string& reply, bool& suppressEcho) {
  suppressEcho = false;
  rapidjson::Document document;
  if (!ParseObject(reply, document)) return false;
  scratchState_.Connected = true;

  if (const rapidjson::Value* result = Member(document, "r"); result && !result->IsNull()) {
    if (result->IsObject()) {
      const char* axisNames[] = {"x", "y", "z"};
      for (int i = 0; i < MachineProperties::AxisCount; ++i) {
        const rapidjson::Value* group = Member(*result, axisNames[i]);
        if (!group || !group->IsObject()) continue;
        // Into the record that the update publishes, so changed travel limits are announced;
        // the other settings go straight to the current record, which the update leaves alone.
        ReadAxisSettings(*group, scratchProperties_.Axes[i]);
        MachineProperties::AxisBlock& current = currentProperties_.Axes[i];
        const double travelMin = current.TravelMin;
        const double travelMax = current.TravelMax;
        ReadAxisSettings(*group, current);
        current.TravelMin = travelMin;
        current.TravelMax = travelMax;
      }
      if (const rapidjson::Value* report = Member(*result, "sr")) {
        ReadStatusReport(*report, scratchState_);
      }
      if (ModesExchange::Answer* answer = ModesAnswered()) {
        ReadModes(*result, answer->Modes);
        if (const std::optional<geVector3> g92 = TripleMember(*result, "g92")) answer->G92 = *g92;
        if (const std::optional<int32_t> coor = IntMember(*result, "coor")) answer->CoordinateSystem = *coor;
      }
    }
    plannerEstimate_ += 4;
  }
  if (const rapidjson::Value* report = Member(document, "sr")) ReadStatusReport(*report, scratchState_);
  if (const rapidjson::Value* queue = Member(document, "qr"); queue && queue->IsInt()) {
    plannerEstimate_ = queue->GetInt();
  }
  return true;
}

bool TinyG::Tick(double) { return true; }

void TinyG::SetOptionFlag(bool flag) { optionFlag_ = flag; }

void TinyG::RunToolpath(std::shared_ptr<const JobFile>) {}

void TinyG::SendCommand(const std::string& line) {
  // The board's real-time characters must not wait in line.
  std::string cleaned;
  if (SendRealtimeCommand(line)) return;
  if (CleanCommand(line, cleaned)) {
    for (const std::string& code : SplitString(cleaned, "\n")) {
      if (!code.empty()) QueueCode(code);
    }
  }
}

void TinyG::EmergencyStop() {
  ClearQueues();
  if (Streamer()) Streamer()->Flush();
  const RealtimeCommands& realtime = GetRealtimeCommands();
  SendRealtime(
      realtime.Command(RealtimeCommands::Meaning::FeedHold) + realtime.Command(RealtimeCommands::Meaning::QueueFlush),
      false);
}

void TinyG::Pause() { SendRealtime(GetRealtimeCommands().Command(RealtimeCommands::Meaning::FeedHold), false); }

void TinyG::Resume() { SendRealtime(GetRealtimeCommands().Command(RealtimeCommands::Meaning::CycleStart), false); }

bool TinyG::IsPaused() const { return currentState_.State == MachineStateKind::Hold; }

void TinyG::MoveTo(const geVector3& target) {
  QueueKeepingModes(TextObject("gc", motion_.Move(MotionLines::Distance::Absolute, {target.x, target.y, target.z}, kMoveFeed)));
}

void TinyG::MoveToXY(const geVector2& target) {
  QueueKeepingModes(TextObject("gc", motion_.Move(MotionLines::Distance::Absolute, {target.x, target.y, {}}, kMoveFeed)));
}

MotionVerdict TinyG::Jog(const geVector3& delta) {
  return QueueKeepingModes(TextObject("gc", motion_.Move(MotionLines::Distance::Incremental, {delta.x, delta.y, delta.z}, "")));
}

void TinyG::JogZ(double dz) {
  QueueKeepingModes(TextObject("gc", motion_.Move(MotionLines::Distance::Incremental, {{}, {}, dz}, "")));
}

MotionVerdict TinyG::Home() { return QueueMotion(TextObject("gc", "G28.2 X0 Y0 Z0"), ConfirmsHoming); }

void TinyG::ProbeZ() {}

void TinyG::RequestStatus() { QueueObject(TextObject("sr", "")); }

void TinyG::RequestSettings() {
  RequestStatus();
  for (const char* axis : {"x", "y", "z"}) QueueObject(TextObject(axis, ""));
}

void TinyG::UseWorkCoordinates() {
  QueueCode("G56");
  RequestStatus();
}

void TinyG::UseMachineCoordinates() {
  QueueCode("G53");
  RequestStatus();
}

void TinyG::SetWorkZero(double x, double y, double z) {
  QueueOrigin({x, y, z}, ConfirmsWorkZeroXY | ConfirmsWorkZeroZ);
}

void TinyG::SetWorkZeroXY(double x, double y) { QueueOrigin({x, y, {}}, 0); }

void TinyG::SetWorkZeroZ(double z) { QueueOrigin({{}, {}, z}, 0); }

void TinyG::QueueOrigin(const MotionLines::Axes& machine, int confirmations) {
  // The origin goes into the coordinate system the board has selected, and the board puts its G92
  // offset on top of it; a console line may have changed either since they were last read. It
  // tells the offset in the units it is in, to three decimals: asked behind "G21", among the lines
  // that bring the modes back, it is told in millimetres.
  ModesExchange::Making origin;
  origin.AskingWithin = {TextObject("gc", motion_.Millimetres()), TextObject("coor", ""), TextObject("g92", "")};
  origin.Asked = "its coordinate system and G92 offset";
  origin.Make = [machine, confirmations](const GcodeModes&, const ModesExchange::Answer& answer) {
    using Made = ModesExchange::Made;
    // As the board numbers them: 0 machine coordinates, 1 to 6 G54 to G59.
    static const char* const kSystems[] = {"G54", "G55", "G56", "G57", "G58", "G59"};
    const std::optional<int>& coor = answer.CoordinateSystem;
    if (!coor) return Made{{}, "the machine did not tell its coordinate system"};
    if (*coor == 0) return Made{{}, "the machine works in machine coordinates (G53), which have no origin to set"};
    if (*coor < 1 || *coor > 6) return Made{{}, fmt::format("the machine told coordinate system {}, which it has not", *coor)};
    if (!answer.G92) return Made{{}, "the machine did not tell its G92 offset"};
    return Made{{{OriginObject(kSystems[*coor - 1], machine, *answer.G92), confirmations}}, {}};
  };
  origin.Withdrawn = "The origin was not set";
  QueueKeepingModes(std::move(origin));
  RequestStatus();
}

void TinyG::SelectCoordinateSystem(int index) {
  QueueObject(IntObject("gco", index));
  RequestStatus();
}

void TinyG::ZeroPosition() { QueueCode("G28.3 X0 Y0 Z0", ConfirmsPositionXY | ConfirmsPositionZ); }

void TinyG::ZeroPositionXY() {
  RequestStatus();
  QueueCode("G28.3 X0 Y0", ConfirmsPositionXY);
}

void TinyG::ZeroPositionZ() { QueueCode("G28.3 Z0", ConfirmsPositionZ); }

void TinyG::SetTravelLimits() {
  SetTravelLimitsXY();
  SetTravelLimitsZ();
}

// The machine position that the board reports is in millimetres.
void TinyG::SetTravelLimitsXY() {
  QueueInMillimetres({{NumbersObject("x", {{"tm", currentState_.MachinePosition.x}})},
                      {NumbersObject("y", {{"tm", currentState_.MachinePosition.y}})}});
}

void TinyG::SetTravelLimitsZ() { QueueInMillimetres({{NumbersObject("z", {{"tm", currentState_.MachinePosition.z}})}}); }

std::string TinyG::GetPostProcessorName() const { return "TinyG_mm.pp"; }

std::string TinyG::GetName() const { return "TinyG"; }

ICNCController::Capabilities TinyG::GetCapabilities() const {
  Capabilities capabilities = BaseSerialCNCController::GetCapabilities();
  capabilities.RunsToolpaths = false;
  return capabilities;
}
