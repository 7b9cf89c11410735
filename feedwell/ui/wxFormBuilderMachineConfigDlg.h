/*
 * Declares a form that leaves its values and their saving to a derived class.
 */
#pragma once
// The machine configuration dialog's form: file name, machinable area, move rate, plate thickness.

#include <wx/dialog.h>

class wxButton;
class wxSpinCtrlDouble;
class wxStaticText;
class wxTextCtrl;

class wxFormBuilderMachineConfigDlg : public wxDialog {
 public:
  wxFormBuilderMachineConfigDlg(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                const wxSize& size,
                                long style = wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxRESIZE_BORDER);
  ~wxFormBuilderMachineConfigDlg() override;

 protected:
  // Owned by the window tree and destroyed with the dialog; a derived class must not delete them.
  wxTextCtrl* m_fileNameEntry;
  wxStaticText* m_xValue;
  wxStaticText* m_yValue;
  wxStaticText* m_zValue;
  wxSpinCtrlDouble* m_moveRateControl;
  wxSpinCtrlDouble* m_thicknessControl;
  wxButton* m_okButton;

  // Skipping hands the event on to wxDialog, which does its usual closing; an override that does
  // not skip has to close the dialog itself.
  virtual void OnClose(wxCloseEvent& event) { event.Skip(); }
  virtual void OnSave(wxCommandEvent& event) { event.Skip(); }
};
