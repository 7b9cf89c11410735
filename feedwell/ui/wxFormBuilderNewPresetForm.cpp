/*
 * Lays out a small dialog with a name row and a centred button, and sends the button's click to
 * the virtual OnOK. The constructor builds, sizes and centres the window before it binds; the
 * destructor takes the binding back.
 */
#include "feedwell/ui/wxFormBuilderNewPresetForm.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "feedwell/ui/WindowSizing.h"

wxFormBuilderNewPresetForm::wxFormBuilderNewPresetForm(wxWindow* parent, wxWindowID id, const wxString& title,
                                                       const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->AddStretchSpacer(1);
  auto* nameRow = new wxBoxSizer(wxHORIZONTAL);
  auto* label = new wxStaticText(this, wxID_ANY, "New Name:");
  label->Wrap(-1);
  nameRow->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  m_nameEntry = new wxTextCtrl(this, wxID_ANY);
  nameRow->Add(m_nameEntry, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  sizer->Add(nameRow, 1, wxEXPAND, 0);
  sizer->AddStretchSpacer(1);
  auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
  buttonRow->AddStretchSpacer(1);
  // The id is wxID_ANY and not wxID_OK, so wxDialog does not close by itself on a click: an
  // override of OnOK has to end the dialog.
  m_okButton = new wxButton(this, wxID_ANY, "OK");
  m_okButton->SetDefault();
  buttonRow->Add(m_okButton, 0, wxALL, 5);
  buttonRow->AddStretchSpacer(1);
  sizer->Add(buttonRow, 1, wxEXPAND, 0);

  SetSizer(sizer);
  Layout();
  LimitWindowSize(this, wxSize(200, 100), wxSize(800, 480));
  Centre(wxBOTH);
  m_okButton->Bind(wxEVT_BUTTON, &wxFormBuilderNewPresetForm::OnOK, this);
}

wxFormBuilderNewPresetForm::~wxFormBuilderNewPresetForm() {
  m_okButton->Unbind(wxEVT_BUTTON, &wxFormBuilderNewPresetForm::OnOK, this);
}
