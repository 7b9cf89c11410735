#pragma once
// Names that the user types for files of their own (position presets, machine files) become file
// names inside one folder; a name that could reach outside it or that the file system rejects is refused.

#include <string>

// True when the name can be used; otherwise false with the message to show.
bool IsUsableFileName(const std::wstring& name, std::wstring& message);
