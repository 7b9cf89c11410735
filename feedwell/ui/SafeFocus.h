#pragma once
// Keeps the keyboard focus of a window off the controls that stop or move the machine by
// themselves, unless the user puts it there with a key that moves the focus (Tab, Shift+Tab, an
// arrow key). One press of Space or Enter on a focused "ABORT!" resets a moving Grbl board, which
// then loses its position; on a jog or "Go" it moves the machine.
//
// GTK moves the focus by itself: a click gives a button the focus; a focused control that is
// disabled (the clicked "Cut Now!" as its job starts, a jog button while the machine moves) leaves
// the focus nowhere; and a window that is active again (a box or a file chooser closed) gives the
// focus back to the control that had it. So these controls take no focus from a click; a focus
// that reaches one of them by anything but such a key goes to the safe control instead, which
// neither stops nor moves the machine; and a focus left nowhere goes there too.

#include <vector>

#include <wx/event.h>

class wxTopLevelWindow;
class wxWindow;

class SafeFocus : public wxEvtHandler {
 public:
  // The window owns safe and the acting controls, and outlives this object.
  SafeFocus(wxTopLevelWindow* window, wxWindow* safe, std::vector<wxWindow*> acting);
  ~SafeFocus() override;

  SafeFocus(const SafeFocus&) = delete;
  SafeFocus& operator=(const SafeFocus&) = delete;

 private:
  void OnActingFocus(wxFocusEvent& event);
  // GTK's "set-focus" of the window: its focus widget changed, to none when widget is null.
  static void OnWindowFocusSet(void* window, void* widget, void* self);
  void FocusSafeIfNowhere();

  wxTopLevelWindow* window_;
  wxWindow* safe_;
  std::vector<wxWindow*> acting_;
  unsigned long focusSetHandler_ = 0;
};
