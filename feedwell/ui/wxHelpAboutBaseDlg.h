#pragma once
// The About dialog's form: image, product line, version and build date, "More Info..." and "OK".

#include <wx/dialog.h>

class wxButton;
class wxStaticText;

class wxHelpAboutBaseDlg : public wxDialog {
 public:
  wxHelpAboutBaseDlg(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                     const wxSize& size, long style = wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU);
  ~wxHelpAboutBaseDlg() override;

 protected:
  wxStaticText* m_productLine;
  wxStaticText* m_versionValue;
  wxStaticText* m_buildValue;
  wxButton* m_moreInfoButton;
  wxButton* m_okButton;

  virtual void OnMoreInfo(wxCommandEvent& event) { event.Skip(); }
};
