/*
 * Builds the console window and routes Enter in the entry and clicks on the button to two virtual
 * handlers, which here only pass the event on. A derived class reaches the controls through the
 * protected pointers; the window owns them as its children.
 */
#include "feedwell/ui/ConsoleDialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>

#include "feedwell/ui/StyledTextSetup.h"
#include "feedwell/ui/WindowSizing.h"
#include "feedwell/ui/wxStyledTextView.h"

ConsoleDialog::ConsoleDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                             const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  m_logView = new wxStyledTextView(this, wxID_ANY);
  SetUpStyledTextView(m_logView, true, true, true);
  sizer->Add(m_logView, 9, wxEXPAND | wxALL, 5);

  auto* commandRow = new wxBoxSizer(wxHORIZONTAL);
  // Without wxTE_PROCESS_ENTER the entry would send no wxEVT_TEXT_ENTER.
  m_commandEntry = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                  wxTE_PROCESS_ENTER);
  commandRow->Add(m_commandEntry, 4, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  m_sendButton = new wxButton(this, wxID_ANY, "Send");
  commandRow->Add(m_sendButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  sizer->Add(commandRow, 1, wxEXPAND | wxALL, 5);

  SetSizer(sizer);
  Layout();
  LimitWindowSize(this, wxSize(100, 480), wxDefaultSize);
  Centre(wxBOTH);

  // Bound through pointers to virtual members, so an override in a derived class gets the event.
  m_commandEntry->Bind(wxEVT_TEXT_ENTER, &ConsoleDialog::OnCommandEnter, this);
  m_sendButton->Bind(wxEVT_BUTTON, &ConsoleDialog::OnSend, this);
}

// The controls still exist here: the base class deletes its children after this body.
ConsoleDialog::~ConsoleDialog() {
  m_commandEntry->Unbind(wxEVT_TEXT_ENTER, &ConsoleDialog::OnCommandEnter, this);
  m_sendButton->Unbind(wxEVT_BUTTON, &ConsoleDialog::OnSend, this);
}
