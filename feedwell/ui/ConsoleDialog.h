#pragma once
// The console's form: log view, command entry and "Send". wxConsoleDialog overrides the handlers.

#include <wx/dialog.h>

class wxButton;
class wxStyledTextCtrl;
class wxTextCtrl;

class ConsoleDialog : public wxDialog {
 public:
  ConsoleDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
                long style = wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxRESIZE_BORDER | wxSTAY_ON_TOP);
  ~ConsoleDialog() override;

 protected:
  wxStyledTextCtrl* m_logView;
  wxTextCtrl* m_commandEntry;
  wxButton* m_sendButton;

  virtual void OnCommandEnter(wxCommandEvent& event) { event.Skip(); }
  virtual void OnSend(wxCommandEvent& event) { event.Skip(); }
};
