/*
 * Offers the name entry and the button to a derived dialog, which overrides OnOK to read the name,
 * since the handler here only passes the click on.
 */
#pragma once
// The new-preset form: one name entry and "OK".

#include <wx/dialog.h>

class wxButton;
class wxTextCtrl;

class wxFormBuilderNewPresetForm : public wxDialog {
 public:
  wxFormBuilderNewPresetForm(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                             const wxSize& size, long style = wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU);
  ~wxFormBuilderNewPresetForm() override;

 protected:
  wxTextCtrl* m_nameEntry;
  wxButton* m_okButton;

  virtual void OnOK(wxCommandEvent& event) { event.Skip(); }
};
