#include "feedwell/ui/wxLicenceDlg.h"

#include <wx/filename.h>
#include <wx/stc/stc.h>

#include "feedwell/ui/FeedwellImages.h"
#include "platform/folders/XdgFolders.h"

wxLicenceDlg::wxLicenceDlg(wxWindow* parent)
    : wxLicenceBaseDlg(parent, wxID_ANY, "Licenses", wxDefaultPosition, wxSize(480, 480)) {
  SetIcons(GetAppIcons());
  // A missing file leaves the view empty; wx reports the failed open through its log.
  m_textView->LoadFile(wxString::FromUTF8(LicencesFilePath()));
  m_textView->SetReadOnly(true);
  // The dialog is narrower than the text's lines; wrapped lines are never cut off.
  m_textView->SetWrapMode(wxSTC_WRAP_WORD);
}

std::string wxLicenceDlg::LicencesFilePath() {
  // Beside the program, never relative to the working folder: a launcher starts it in the home folder.
  wxFileName file(wxString::FromUTF8(platform::ExecutablePath()));
  file.SetFullName("licenses.txt");
  file.AppendDir("..");
  file.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
  return file.GetFullPath().utf8_string();
}
