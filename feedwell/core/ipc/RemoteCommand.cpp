#include "feedwell/core/ipc/RemoteCommand.h"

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
  static constexpr std::pair<std::string_view, RemoteMotion> kNames[] = {
      {"StartHomingCycle", RemoteMotion::Homing},         {"JogXPositive", RemoteMotion::JogXPositive},
      {"JogXNegative", RemoteMotion::JogXNegative},       {"JogYPositive", RemoteMotion::JogYPositive},
      {"JogYNegative", RemoteMotion::JogYNegative},       {"JogZPositive", RemoteMotion::JogZPositive},
      {"JogZNegative", RemoteMotion::JogZNegative},
  };
  for (const auto& [text, motion] : kNames) {
    if (name == text) return motion;
  }
  return std::nullopt;
}

std::optional<std::string> RemoteMotionRefusal(RemoteMotion motion, const MachineView& view) {
  if (!view.Connected) return "no machine is connected";
  if (view.JobRunning) return "a job is running";
  if (view.Asleep) return "the machine sleeps; a reset (\"ABORT!\" in Feedwell's window) wakes it";
  if (view.State == MachineStateKind::Alarm && motion != RemoteMotion::Homing) {
    return "the machine is in Alarm; home it or unlock it ($X) first";
  }
  // A paused job, an open safety door and a jog under way alike: the line would wait for them.
  if (IsMotionUnderWay(view.State)) return "the machine is moving, or holds a motion it has not finished";
  return std::nullopt;
}

std::string RemoteMotionRefused(RemoteMotion motion) {
  return motion == RemoteMotion::Homing ? "The homing cycle was not started" : "The jog was not made";
}
