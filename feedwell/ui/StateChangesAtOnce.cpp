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

// A provider added to a widget's style reaches that widget alone; a control's own parts (a
// choice's button) are widgets below it.
void NoTransitionsFrom(GtkWidget* widget, gpointer) {
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), NoTransitions(),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), &NoTransitionsFrom, nullptr);
}

}  // namespace

void ShowStateChangesAtOnce(wxWindow* window) { NoTransitionsFrom(window->GetHandle(), nullptr); }
