#include "feedwell/ui/ModalDialogTracker.h"

#include <algorithm>
#include <utility>

#include <gtk/gtk.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>

ModalDialogTracker::ModalDialogTracker() { Register(); }

ModalDialogTracker::~ModalDialogTracker() { Unregister(); }

void ModalDialogTracker::EndAll(std::function<void()> then) {
  refusing_ = true;
  then_ = std::move(then);
  for (wxDialog* dialog : open_) Cancel(dialog);
  if (open_.empty() && then_) std::exchange(then_, {})();
}

void ModalDialogTracker::Cancel(wxDialog* dialog) {
  // GTK runs a message box in a loop of its own, which only a response ends. Its handle is a GTK
  // dialog; a plain cast keeps the program off GObject's checked one.
  if (dialog->IsKindOf(wxCLASSINFO(wxMessageDialog)) && dialog->GetHandle()) {
    gtk_dialog_response(reinterpret_cast<GtkDialog*>(dialog->GetHandle()), GTK_RESPONSE_CANCEL);
  } else if (dialog->IsModal()) {
    dialog->EndModal(wxID_CANCEL);
  }
}

int ModalDialogTracker::Enter(wxDialog* dialog) {
  if (refusing_) return wxID_CANCEL;
  open_.push_back(dialog);
  return wxID_NONE;
}

void ModalDialogTracker::Exit(wxDialog* dialog) {
  open_.erase(std::remove(open_.begin(), open_.end(), dialog), open_.end());
  if (open_.empty() && then_) std::exchange(then_, {})();
}
