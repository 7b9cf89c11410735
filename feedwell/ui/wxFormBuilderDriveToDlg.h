/*
 * Declares a form whose constructor makes the controls and whose handlers a derived class
 * overrides to give them behaviour.
 */
#pragma once
// The drive-to dialog's form: presets, current and target position, "Go" and "Abort!".

#include <wx/dialog.h>

class wxButton;
class wxCheckBox;
class wxChoice;
class wxFittedText;
class wxSpinCtrlDouble;
class wxStaticText;

class wxFormBuilderDriveToDlg : public wxDialog {
 public:
  wxFormBuilderDriveToDlg(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                          const wxSize& size,
                          long style = wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxRESIZE_BORDER | wxSTAY_ON_TOP);
  ~wxFormBuilderDriveToDlg() override;

 protected:
  // Plain pointers that the form does not delete: wxWidgets destroys child windows with their
  // parent. They are set in the constructor.
  wxStaticText* m_retrieveLabel;
  wxChoice* m_presetChoice;
  wxButton* m_deletePresetButton;
  wxCheckBox* m_includeZCheck;
  wxStaticText* m_xAxisLabel;
  wxStaticText* m_yAxisLabel;
  wxStaticText* m_zAxisLabel;
  wxFittedText* m_xCurrent;
  wxFittedText* m_yCurrent;
  wxFittedText* m_zCurrent;
  wxSpinCtrlDouble* m_xTarget;
  wxSpinCtrlDouble* m_yTarget;
  wxSpinCtrlDouble* m_zTarget;
  wxButton* m_storePresetButton;
  wxButton* m_goButton;
  wxButton* m_abortButton;

  // Each default only skips the event, which lets wxWidgets go on looking for another handler. An
  // override that does not call Skip ends the search there.
  virtual void OnRetrievePreset(wxCommandEvent& event) { event.Skip(); }
  virtual void OnDeletePreset(wxCommandEvent& event) { event.Skip(); }
  virtual void OnIncludeZ(wxCommandEvent& event) { event.Skip(); }
  virtual void OnStorePreset(wxCommandEvent& event) { event.Skip(); }
  virtual void OnGo(wxCommandEvent& event) { event.Skip(); }
  virtual void OnAbort(wxCommandEvent& event) { event.Skip(); }
};
