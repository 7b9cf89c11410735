#pragma once
// Escape cancels a dialog that has no Cancel button. The toolkit would otherwise take Escape, and
// the close box, as a click on the dialog's OK button, which saves.

class wxDialog;

void MakeEscapeCancel(wxDialog* dialog);
