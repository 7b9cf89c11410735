#include "platform/windowing/TransientParent.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/toplevel.h>

bool MakeTransientFor(wxTopLevelWindow& window, std::uint32_t parentWindowId) {
  GtkWidget* widget = window.GetHandle();
  if (parentWindowId == 0 || widget == nullptr) return false;
  GdkDisplay* display = gtk_widget_get_display(widget);
  if (!GDK_IS_X11_DISPLAY(display)) return false;
  // Null, under an X error trap of GDK's own, when no such window exists.
  GdkWindow* parent = gdk_x11_window_foreign_new_for_display(display, parentWindowId);
  if (parent == nullptr) return false;
  gtk_widget_realize(widget);
  gdk_window_set_transient_for(gtk_widget_get_window(widget), parent);
  g_object_unref(parent);
  return true;
}
