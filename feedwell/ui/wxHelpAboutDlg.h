#pragma once
// The About dialog: the program's version and build date; "More Info..." shows the licences.

#include <string>

#include "feedwell/ui/wxHelpAboutBaseDlg.h"

class wxHelpAboutDlg : public wxHelpAboutBaseDlg {
 public:
  wxHelpAboutDlg(wxWindow* parent, const std::wstring& version, const std::wstring& built);

 protected:
  void OnMoreInfo(wxCommandEvent& event) override;
};
