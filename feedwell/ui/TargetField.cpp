#include "feedwell/ui/TargetField.h"

#include <gtk/gtk.h>
#include <wx/spinctrl.h>

#include "feedwell/ui/DriveToTarget.h"
#include "support/text/NumberText.h"

namespace {

// GTK reads the text on Enter, when the field loses the focus and before a spin; the toolkit's
// wrapper reads it at every change.
gint OnInput(GtkSpinButton* spin, gdouble* value, gpointer) {
  const auto typed = ParseTypedTarget(gtk_entry_get_text(GTK_ENTRY(spin)));
  *value = typed ? WholeTarget(*typed) : gtk_spin_button_get_value(spin);
  return TRUE;
}

// Text that is no number stays as it was typed; a number is shown as the whole number held.
gboolean OnOutput(GtkSpinButton* spin, gpointer) {
  return !ParseTypedTarget(gtk_entry_get_text(GTK_ENTRY(spin)));
}

}  // namespace

void MakeTargetField(wxSpinCtrlDouble* control) {
  GtkSpinButton* spin = GTK_SPIN_BUTTON(control->GetHandle());
  // A numeric spin button refuses every key but digits and the sign.
  gtk_spin_button_set_numeric(spin, FALSE);
  g_signal_connect(spin, "input", G_CALLBACK(OnInput), nullptr);
  g_signal_connect(spin, "output", G_CALLBACK(OnOutput), nullptr);
}

void ShowTarget(wxSpinCtrlDouble* control, double value) {
  // The text first: setting a value alone keeps text that is no number (see OnOutput).
  const double whole = WholeTarget(value);
  gtk_entry_set_text(GTK_ENTRY(control->GetHandle()), FormatDecimal(whole, 0).c_str());
  control->SetValue(whole);
}
