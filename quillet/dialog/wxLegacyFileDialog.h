#pragma once
// The old-style file dialog: wxWidgets' own file list, drawn by the toolkit-neutral code, in a
// plain dialog with OK and Cancel. It answers like the native file dialog: the style's
// wxFD_OPEN, wxFD_SAVE, wxFD_FILE_MUST_EXIST, wxFD_OVERWRITE_PROMPT and wxFD_MULTIPLE count.

#include <wx/arrstr.h>
#include <wx/filedlg.h>

class wxFileCtrlEvent;
class wxGenericFileCtrl;

class wxLegacyFileDialog : public wxFileDialogBase {
 public:
  wxLegacyFileDialog(const wxString& title, const wxString& folder, const wxString& fileName,
                     const wxString& wildcard, long style);

  void SetFilterIndex(int filterIndex) override;
  int GetFilterIndex() const override;
  wxString GetPath() const override;
  void GetPaths(wxArrayString& paths) const override;

 private:
  void OnFileActivated(wxFileCtrlEvent& event);
  void OnOk(wxCommandEvent& event);
  // Ends the dialog with OK once the names in the control pass the checks of the style.
  void Accept();

  // The wxFD_ flags: the window's own style holds only window flags, since some bits overlap.
  const long fileStyle_;
  wxGenericFileCtrl* files_ = nullptr;
  wxArrayString chosen_;
};
