#include "feedwell/ui/SafeFocus.h"

#include <utility>

#include <gtk/gtk.h>
#include <wx/toplevel.h>
#include <wx/window.h>

namespace {

// The event that GTK handles now was a press of a key that moves the focus.
bool MovedByFocusKey() {
  GdkEvent* event = gtk_get_current_event();
  if (!event) return false;
  bool focusKey = false;
  if (event->type == GDK_KEY_PRESS) {
    switch (event->key.keyval) {
      case GDK_KEY_Tab:
      case GDK_KEY_KP_Tab:
      case GDK_KEY_ISO_Left_Tab:
      case GDK_KEY_Left:
      case GDK_KEY_Right:
      case GDK_KEY_Up:
      case GDK_KEY_Down:
      case GDK_KEY_KP_Left:
      case GDK_KEY_KP_Right:
      case GDK_KEY_KP_Up:
      case GDK_KEY_KP_Down:
        focusKey = true;
        break;
      default:
        break;
    }
  }
  gdk_event_free(event);
  return focusKey;
}

}  // namespace

SafeFocus::SafeFocus(wxTopLevelWindow* window, wxWindow* safe, std::vector<wxWindow*> acting)
    : window_(window), safe_(safe), acting_(std::move(acting)) {
  for (wxWindow* control : acting_) {
    gtk_widget_set_focus_on_click(control->GetHandle(), FALSE);
    control->Bind(wxEVT_SET_FOCUS, &SafeFocus::OnActingFocus, this);
  }
  focusSetHandler_ =
      g_signal_connect_after(window_->GetHandle(), "set-focus", G_CALLBACK(&SafeFocus::OnWindowFocusSet), this);
}

SafeFocus::~SafeFocus() {
  g_signal_handler_disconnect(window_->GetHandle(), focusSetHandler_);
  for (wxWindow* control : acting_) control->Unbind(wxEVT_SET_FOCUS, &SafeFocus::OnActingFocus, this);
}

void SafeFocus::OnActingFocus(wxFocusEvent& event) {
  event.Skip();
  if (!MovedByFocusKey()) safe_->SetFocus();
}

void SafeFocus::OnWindowFocusSet(void*, void* widget, void* self) {
  // Moving the focus from inside GTK's own change of it would nest the two; once it is over.
  if (!widget) static_cast<SafeFocus*>(self)->CallAfter(&SafeFocus::FocusSafeIfNowhere);
}

void SafeFocus::FocusSafeIfNowhere() {
  // The handle of a top-level window is its GtkWindow; a plain cast keeps off GObject's checked one.
  if (gtk_window_get_focus(reinterpret_cast<GtkWindow*>(window_->GetHandle()))) return;
  if (safe_->IsEnabled() && safe_->IsShownOnScreen()) safe_->SetFocus();
}
