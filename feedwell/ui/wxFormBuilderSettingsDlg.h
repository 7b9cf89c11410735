/*
 * Gives a derived dialog the option controls and one overridable handler for each kind of change,
 * plus one for closing, while "OK" is left to wxDialog.
 */
#pragma once
// The settings dialog's form: program options, controller and machine file, "Edit..." and "OK".

#include <wx/dialog.h>

class wxButton;
class wxCheckBox;
class wxComboBox;

class wxFormBuilderSettingsDlg : public wxDialog {
 public:
  wxFormBuilderSettingsDlg(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                           const wxSize& size, long style = wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxRESIZE_BORDER);
  ~wxFormBuilderSettingsDlg() override;

 protected:
  wxCheckBox* m_autoRunCheck;
  wxCheckBox* m_autoHomeCheck;
  // Hidden by the constructor, yet always a valid pointer.
  wxCheckBox* m_webInterfaceCheck;
  wxComboBox* m_controllerCombo;
  wxComboBox* m_machineFileCombo;
  wxButton* m_editButton;
  wxButton* m_okButton;

  // An override that does not call Skip() takes over the closing completely and has to end the
  // dialog itself.
  virtual void OnClose(wxCloseEvent& event) { event.Skip(); }
  virtual void OnAutoRun(wxCommandEvent& event) { event.Skip(); }
  virtual void OnAutoHome(wxCommandEvent& event) { event.Skip(); }
  virtual void OnEnableWebInterface(wxCommandEvent& event) { event.Skip(); }
  virtual void OnControllerName(wxCommandEvent& event) { event.Skip(); }
  virtual void OnConfigurationFile(wxCommandEvent& event) { event.Skip(); }
  virtual void OnEditMachineConfig(wxCommandEvent& event) { event.Skip(); }
};
