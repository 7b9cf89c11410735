#include "feedwell/ui/StateChangesAtOnce.h"

#include <gtk/gtk.h>
#include <wx/window.h>

namespace {

GtkStyleProvider* NoTransitions() {
  // One for the program's life, as the theme's own.
  static GtkCssProvider* const provider = [] {
    GtkCssProvider* made = gtk_css_provider_new();
    gtk_css_provider_load_from_data(made, "* { transition: none; }", -1, nullptr);
    return made;
  }();
  return GTK_STYLE_PROVIDER(provider);
}

// wx places and sizes every window inside its parent's client area (a GtkFixed) itself; GTK gives
// an area its room only where the area's parent is no client area: the window's own area, a page, a
// group's inside. A change that GTK counts as changing a control's size (a button disabled or
// enabled: its label's colour and shadow) then lays out that area again, as it stands, and stops
// there. Left to GTK, the layout goes up to the window, which moves no control (wx has placed them
// all) but redraws: a notebook laid out again redraws all of itself and of its page, and a client
// area laid out again can redraw all of the window. An area inside another is left as GTK has it:
// wx moves a window by asking for a new layout of it, which the area around it carries out.
void LayOutOnItsOwn(GtkWidget* widget) {
  if (!GTK_IS_FIXED(widget) || GTK_IS_FIXED(gtk_widget_get_parent(widget))) return;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_container_set_resize_mode(GTK_CONTAINER(widget), GTK_RESIZE_QUEUE);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

// A provider added to a widget's style reaches that widget alone; a control's own parts (a
// choice's button) are widgets below it.
void ShowChangesAtOnceFrom(GtkWidget* widget, gpointer) {
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), NoTransitions(),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  LayOutOnItsOwn(widget);
  if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), &ShowChangesAtOnceFrom, nullptr);
}

}  // namespace

void ShowStateChangesAtOnce(wxWindow* window) { ShowChangesAtOnceFrom(window->GetHandle(), nullptr); }
