#pragma once
// A window of this program made transient for a window of another program, given by its X11
// window id: the window manager keeps it above that window and treats it as its dialog.

#include <cstdint>

class wxTopLevelWindow;

// False, with nothing changed, when the display is no X11 display or the id names no window.
bool MakeTransientFor(wxTopLevelWindow& window, std::uint32_t parentWindowId);
