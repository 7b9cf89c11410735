/*
 * Turns a position into an INI tree and back, with the numbers in the classic locale both ways, so
 * that a preset reads the same under any user's locale. Standard exceptions end here, as an empty
 * result or false.
 */
#include "feedwell/ui/PositionPreset.h"

#include <exception>
#include <locale>

#include <boost/property_tree/ptree.hpp>

#include "feedwell/core/IniFile.h"

namespace pt = boost::property_tree;

namespace {
// Numbers never take the user's decimal comma.
using Translator = pt::stream_translator<char, std::char_traits<char>, std::allocator<char>, double>;
}  // namespace

std::optional<PresetPosition> ReadPresetFile(const std::string& path) {
  try {
    pt::ptree tree;
    std::string whyNot;
    if (ParseIniFile(FilePath(path), tree, whyNot) != IniRead::Read) return std::nullopt;
    const Translator translator{std::locale::classic()};
    const auto x = tree.get_optional<double>("Position.X", translator);
    const auto y = tree.get_optional<double>("Position.Y", translator);
    const auto z = tree.get_optional<double>("Position.Z", translator);
    // A missing key and a value that is not a number both come as an empty optional; one of them
    // is enough to give up the whole position, so no axis is filled in by default.
    if (!x || !y || !z) return std::nullopt;
    return PresetPosition{*x, *y, *z};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool WritePresetFile(const std::string& path, const PresetPosition& position) {
  try {
    pt::ptree tree;
    const Translator translator{std::locale::classic()};
    tree.put("Position.X", position.x, translator);
    tree.put("Position.Y", position.y, translator);
    tree.put("Position.Z", position.z, translator);
    std::string reason;
    return WriteIniFile(FilePath(path), tree, reason);
  } catch (const std::exception&) {
    return false;
  }
}
