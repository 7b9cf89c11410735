#pragma once
// Position presets: one INI file per preset with [Position] X, Y and Z, read and written as every
// INI file of Feedwell's is (IniFile): only a regular file of a bounded size is read, and a file
// is replaced whole, never written into. Unlike the settings, a preset that is not read is neither
// logged nor set aside: the user only chose it from the list.

#include <optional>
#include <string>

struct PresetPosition {
  double x, y, z;
};

// The three values, or nothing when the file cannot be read or parsed or a value is missing or not
// a number.
std::optional<PresetPosition> ReadPresetFile(const std::string& path);
// Writes (replacing) the file, and its folder when it is missing; false when it cannot be written.
bool WritePresetFile(const std::string& path, const PresetPosition& position);
