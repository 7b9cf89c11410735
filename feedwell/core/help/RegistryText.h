#pragma once
// Reads one string value below the current user's registry root, as the design products store it.

#include <optional>
#include <string>

// The value's text up to its first zero character; nullopt when the key or value is missing, is no
// string, or holds more than 511 characters.
std::optional<std::wstring> ReadRegistryText(const std::wstring& key, const std::wstring& valueName);
