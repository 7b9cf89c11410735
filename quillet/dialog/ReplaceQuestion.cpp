/*
 * Asks whether an existing file may be replaced and turns the answer into a bool; the path is
 * split so that the text can show name and folder apart.
 */
#include "quillet/dialog/ReplaceQuestion.h"

#include <wx/filename.h>
#include <wx/msgdlg.h>

#include "platform/windowing/TransientParent.h"

bool ConfirmsReplace(wxWindow* parent, const wxString& path, const wxString& caption,
                     std::uint32_t parentWindowId) {
  const wxFileName file(path);
  wxMessageDialog box(parent,
                      wxString::Format(_("A file named \"%s\" already exists in \"%s\".\nDo you want to replace it?"),
                                       file.GetFullName(), file.GetPath()),
                      caption, wxYES_NO | wxNO_DEFAULT | wxICON_WARNING);
  // Only the labels change: the buttons still return the yes and no ids, so any result except
  // wxID_YES counts as a refusal.
  box.SetYesNoLabels(_("&Replace"), _("&Cancel"));
  if (parent == nullptr) MakeTransientFor(box, parentWindowId);
  return box.ShowModal() == wxID_YES;
}
