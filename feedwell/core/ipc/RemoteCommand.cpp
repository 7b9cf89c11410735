#include "feedwell/core/ipc/RemoteCommand.h"

#include <cstddef>
#include <iterator>
#include <sstream>
#include <utility>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

namespace {

// More levels of arrays and objects than any command has; a parser that recurses would exhaust the
// stack on some tens of thousands.
constexpr int kMaxCommandNesting = 8;

// Whether the JSON text opens more arrays and objects inside each other than the limit, looking
// at the text alone (brackets inside strings do not count).
bool TextNestsDeeperThan(const std::string& json, int limit) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : json) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

// The commands by name.
constexpr std::pair<std::string_view, RemoteMotion> kCommands[] = {
    {"StartHomingCycle", RemoteMotion::Homing},   {"JogXPositive", RemoteMotion::JogXPositive},
    {"JogXNegative", RemoteMotion::JogXNegative}, {"JogYPositive", RemoteMotion::JogYPositive},
    {"JogYNegative", RemoteMotion::JogYNegative}, {"JogZPositive", RemoteMotion::JogZPositive},
    {"JogZNegative", RemoteMotion::JogZNegative},
};

constexpr const char* kMoving = "the machine is moving, or holds a motion it has not finished";
constexpr const char* kUntold = "the machine has not told its state yet";

// What a machine in each state refuses of a jog and of a homing cycle (nothing: it takes it), in
// the order of the states. A paused job, an open safety door and a jog under way alike hold a
// motion that the line would wait for; TinyG's Sleep and End are its stops at rest (a firmware's
// own sleep is judged apart, as it tells it).
struct StateRule {
  MachineStateKind State;
  const char* Jog;
  const char* Homing;
};
constexpr StateRule kStateRules[] = {
    {MachineStateKind::Initializing, kUntold, kUntold},
    {MachineStateKind::Idle, nullptr, nullptr},
    {MachineStateKind::Queue, kMoving, kMoving},
    {MachineStateKind::Alarm, "the machine is in Alarm; home it or unlock it ($X) first", nullptr},
    {MachineStateKind::Sleep, nullptr, nullptr},
    {MachineStateKind::End, nullptr, nullptr},
    {MachineStateKind::Run, kMoving, kMoving},
    {MachineStateKind::Cycle, kMoving, kMoving},
    {MachineStateKind::Hold, kMoving, kMoving},
    {MachineStateKind::Home, kMoving, kMoving},
    {MachineStateKind::Door, kMoving, kMoving},
    {MachineStateKind::Probe, kMoving, kMoving},
    {MachineStateKind::Check, nullptr, nullptr},
    {MachineStateKind::ConnectionLost, "no machine is connected", "no machine is connected"},
};

constexpr bool RulesFollowTheStates() {
  for (std::size_t i = 0; i < std::size(kStateRules); ++i) {
    if (static_cast<std::size_t>(kStateRules[i].State) != i) return false;
  }
  return std::size(kStateRules) == static_cast<std::size_t>(MachineStateKind::ConnectionLost) + 1;
}
static_assert(RulesFollowTheStates(), "one rule for each state, in their order");

}  // namespace

std::optional<std::string> RemoteCommandName(const std::string& json, std::string& whyNot) {
  // Bounded before it is parsed: the parser recurses.
  if (json.size() > kMaxRemoteCommandBytes) {
    whyNot = "of " + std::to_string(json.size()) + " bytes (at most " + std::to_string(kMaxRemoteCommandBytes) + ")";
    return std::nullopt;
  }
  if (TextNestsDeeperThan(json, kMaxCommandNesting)) {
    whyNot = "nested deeper than " + std::to_string(kMaxCommandNesting) + " levels";
    return std::nullopt;
  }
  boost::property_tree::ptree tree;
  try {
    std::istringstream stream(json);
    boost::property_tree::read_json(stream, tree);
  } catch (const boost::property_tree::ptree_error&) {
    whyNot = "that is not JSON";
    return std::nullopt;
  }
  auto name = tree.get_optional<std::string>("commandName");
  if (!name) {
    whyNot = "without \"commandName\"";
    return std::nullopt;
  }
  return *name;
}

std::optional<RemoteMotion> RemoteMotionNamed(std::string_view name) {
  for (const auto& [text, motion] : kCommands) {
    if (name == text) return motion;
  }
  return std::nullopt;
}

std::vector<std::string_view> RemoteCommandNames() {
  std::vector<std::string_view> names;
  for (const auto& command : kCommands) names.push_back(command.first);
  return names;
}

std::optional<std::string> RemoteMotionRefusal(RemoteMotion motion, const MachineView& view) {
  if (!view.Connected) return "no machine is connected";
  if (view.JobRunning) return "a job is running";
  if (view.Asleep) return "the machine sleeps; a reset (\"ABORT!\" in Feedwell's window) wakes it";
  const auto state = static_cast<std::size_t>(view.State);
  if (state >= std::size(kStateRules)) return kUntold;
  const StateRule& rule = kStateRules[state];
  if (const char* refusal = motion == RemoteMotion::Homing ? rule.Homing : rule.Jog) return refusal;
  if (view.LinesHeld) return "the machine has not yet answered what was sent to it before";
  return std::nullopt;
}

std::string RemoteMotionRefused(RemoteMotion motion) {
  return motion == RemoteMotion::Homing ? "The homing cycle was not started" : "The jog was not made";
}
