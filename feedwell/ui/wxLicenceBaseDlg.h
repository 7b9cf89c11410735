#pragma once
// The licences dialog's form: image, caption, text view and "OK".

#include <wx/dialog.h>

class wxStyledTextCtrl;

class wxLicenceBaseDlg : public wxDialog {
 public:
  wxLicenceBaseDlg(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
                   long style = wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU);

 protected:
  wxStyledTextCtrl* m_textView;
};
