/*
 * Fills the About form with the version and build date it is given, and opens the licences dialog
 * on top of itself when more is asked for.
 */
#include "feedwell/ui/wxHelpAboutDlg.h"

#include <wx/stattext.h>

#include "feedwell/ui/FeedwellImages.h"
#include "feedwell/ui/wxLicenceDlg.h"

wxHelpAboutDlg::wxHelpAboutDlg(wxWindow* parent, const std::wstring& version, const std::wstring& built)
    : wxHelpAboutBaseDlg(parent, wxID_ANY, "About Feedwell", wxDefaultPosition, wxSize(400, 240)) {
  SetIcons(GetAppIcons());
  m_versionValue->SetLabel(version);
  m_buildValue->SetLabel(built);
}

void wxHelpAboutDlg::OnMoreInfo(wxCommandEvent&) {
  wxLicenceDlg licences(this);
  licences.ShowModal();
}
