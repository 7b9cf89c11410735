#pragma once
// A window whose controls show each change of their state (enabled or not, pressed, under the
// pointer) in the next frame, as it is, and redraw only the controls that changed. The main
// window's controls follow the machine: a jog disables every control that a moving machine does
// not take and enables it again once the machine is at rest, which a pendant does several times a
// second. The theme fades each change in over a fifth of a second, a dozen frames in which GTK
// draws the control again: the fades took a fifth of a core, and showed a state that lasts about
// as long as the fade only half-way. And GTK lays out again every container from a changed control
// up to the window, in which a notebook redraws the whole of its page, and the window's client area
// at times the whole window. What a change still costs is GTK's styling and drawing of the
// controls that changed, a few tenths of a millisecond for each.

class wxWindow;

// The window and every control below it, as they are now.
void ShowStateChangesAtOnce(wxWindow* window);
