#include "feedwell/core/ipc/RemoteCommand.h"

#include <sstream>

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
