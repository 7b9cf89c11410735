/*
 * Turns Escape into a close request before the focused control gets the key.
 */
#include "feedwell/ui/DialogKeys.h"

#include <wx/dialog.h>

void MakeEscapeCancel(wxDialog* dialog) {
  dialog->SetEscapeId(wxID_NONE);
  dialog->Bind(wxEVT_CHAR_HOOK, [dialog](wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE)
      dialog->Close();
    else
      event.Skip();
  });
}
