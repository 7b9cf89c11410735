#pragma once
// The question a saving dialog asks before it lets an existing file be chosen.

#include <cstdint>

#include <wx/string.h>

class wxWindow;

// True when the user answers that the file at path may be replaced. Without a parent, the box
// is made transient for the parent program's window (an X11 id, 0 for none).
bool ConfirmsReplace(wxWindow* parent, const wxString& path, const wxString& caption,
                     std::uint32_t parentWindowId = 0);
