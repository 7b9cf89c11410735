#pragma once
// A window whose controls show each change of their state (enabled or not, pressed, under the
// pointer) in the next frame, as it is, instead of fading it in over the theme's transition. The
// main window's controls follow the machine: a jog disables every control that a moving machine
// does not take and enables it again once the machine is at rest, which a pendant does several
// times a second. Each fade lasts a fifth of a second, a dozen frames in which GTK draws the
// control again (and, in a window that is not the active one, lays its page out again): the fades
// took a fifth of a core, and showed a state that lasts about as long as the fade only half-way.

class wxWindow;

// The window and every control below it, as they are now.
void ShowStateChangesAtOnce(wxWindow* window);
