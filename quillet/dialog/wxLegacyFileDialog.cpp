/*
 * Shows a file list with OK and Cancel and keeps the accepted paths for the caller. Activating a
 * file and pressing OK both lead to Accept, which tests the names against the style flags and ends
 * the dialog only when all of them pass. GetPath and GetPaths read chosen_, which stays empty
 * until then, so they give a result only after the dialog ended with OK.
 */
#include "quillet/dialog/wxLegacyFileDialog.h"

#include <wx/button.h>
#include <wx/filefn.h>
#include <wx/generic/filectrlg.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>

#include "quillet/dialog/ReplaceQuestion.h"

namespace {

// The flags for existing files and for the overwrite question are not passed on to the control;
// Accept enforces them.
long ControlStyle(long fileStyle) {
  long style = (fileStyle & wxFD_SAVE) ? wxFC_SAVE : wxFC_OPEN;
  if (fileStyle & wxFD_MULTIPLE) style |= wxFC_MULTIPLE;
  return style;
}

}  // namespace

wxLegacyFileDialog::wxLegacyFileDialog(const wxString& title, const wxString& folder, const wxString& fileName,
                                       const wxString& wildcard, long style)
    : fileStyle_(style) {
  wxFileDialogBase::Create(nullptr, title, folder, fileName, wildcard, style);
  wxDialog::Create(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
  files_ = new wxGenericFileCtrl(this, wxID_ANY, folder, fileName, wildcard, ControlStyle(style));
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(files_, wxSizerFlags(1).Expand().Border());
  sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), wxSizerFlags().Expand().Border());
  SetSizerAndFit(sizer);
  SetSize(FromDIP(wxSize(640, 480)));
  Centre();
  files_->Bind(wxEVT_FILECTRL_FILEACTIVATED, &wxLegacyFileDialog::OnFileActivated, this);
  Bind(wxEVT_BUTTON, &wxLegacyFileDialog::OnOk, this, wxID_OK);
}

void wxLegacyFileDialog::SetFilterIndex(int filterIndex) { files_->SetFilterIndex(filterIndex); }

int wxLegacyFileDialog::GetFilterIndex() const { return files_->GetFilterIndex(); }

wxString wxLegacyFileDialog::GetPath() const { return chosen_.empty() ? wxString() : chosen_[0]; }

void wxLegacyFileDialog::GetPaths(wxArrayString& paths) const { paths = chosen_; }

void wxLegacyFileDialog::OnFileActivated(wxFileCtrlEvent&) { Accept(); }

void wxLegacyFileDialog::OnOk(wxCommandEvent&) { Accept(); }

void wxLegacyFileDialog::Accept() {
  wxArrayString paths;
  if (fileStyle_ & wxFD_MULTIPLE)
    files_->GetPaths(paths);
  else if (!files_->GetFilename().empty())
    paths.Add(files_->GetPath());
  // With no name in the control, OK does nothing and the dialog stays open.
  if (paths.empty()) return;
  // The first path that fails ends the whole attempt before chosen_ is touched: if the second of
  // three names is missing, none of the three is taken.
  for (const wxString& path : paths) {
    if ((fileStyle_ & wxFD_FILE_MUST_EXIST) && !wxFileExists(path)) {
      wxMessageBox(wxString::Format(_("%s\nFile not found.\nCheck the file name and try again."), path),
                   GetTitle(), wxOK | wxICON_WARNING, this);
      return;
    }
    if ((fileStyle_ & wxFD_OVERWRITE_PROMPT) && wxFileExists(path) && !ConfirmsReplace(this, path, GetTitle()))
      return;
  }
  chosen_ = paths;
  EndModal(wxID_OK);
}
