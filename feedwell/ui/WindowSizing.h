#pragma once
// Size limits of the windows. The designed sizes fit the original platform's controls; GTK's are
// larger, so a window grows to the smallest size in which every control gets its best size.

#include <wx/gdicmn.h>

class wxSpinCtrlDouble;
class wxTopLevelWindow;

// The window cannot be resized: designed size, or larger where the controls need it.
void FixWindowSize(wxTopLevelWindow* window, const wxSize& designed);
// Resizable between the limits; the minimum (and with it size and maximum) grows where the
// controls need it. A maximum of wxDefaultSize means none.
void LimitWindowSize(wxTopLevelWindow* window, const wxSize& minimum, const wxSize& maximum);
// Sets the client size, but never below what the controls need.
void SetClientSizeAtLeast(wxTopLevelWindow* window, const wxSize& client);
// Makes the window's native window at the window's own size, ahead of its first show. Left to
// itself, wxGTK makes it two pixels wide and one high and shows it at that size until the window
// manager has answered, which gives a menu bar less room than its menus need.
void RealizeAtItsSize(wxTopLevelWindow* window);
// Sizes a spin control for numbers of this many characters, whatever its range: GTK makes it as
// wide as the longest number of its range otherwise.
void SetSpinControlChars(wxSpinCtrlDouble* control, int characters);
