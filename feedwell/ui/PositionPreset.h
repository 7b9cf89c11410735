#pragma once
// Position presets: one INI file per preset with [Position] X, Y and Z.

#include <optional>
#include <string>

struct PresetPosition {
  double x, y, z;
};

// The three values, or nothing when the file cannot be read or parsed or a value is missing or not
// a number.
std::optional<PresetPosition> ReadPresetFile(const std::string& path);
// Writes (replacing) the file; false when it cannot be written.
bool WritePresetFile(const std::string& path, const PresetPosition& position);
