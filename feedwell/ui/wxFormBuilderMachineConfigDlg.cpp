/*
 * Builds the machine configuration dialog as a column of rows: file name, area, move rate, plate
 * thickness and, at the bottom, the OK button. Two helpers make the captions and the number
 * fields. The values start as placeholders, which a derived class can replace through the
 * protected members; it gets the close and OK events by overriding the virtual handlers.
 */
#include "feedwell/ui/wxFormBuilderMachineConfigDlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "feedwell/ui/WindowSizing.h"

namespace {

wxStaticText* Label(wxWindow* parent, const wxString& text) {
  auto* label = new wxStaticText(parent, wxID_ANY, text);
  label->Wrap(-1);
  return label;
}

// Two decimals, steps of 1, from 0 up to the maximum, starting at 0, so a negative rate or
// thickness cannot be entered.
wxSpinCtrlDouble* Decimal(wxWindow* parent, double maximum) {
  auto* control = new wxSpinCtrlDouble(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                       wxSP_ARROW_KEYS, 0, maximum, 0, 1);
  control->SetDigits(2);
  return control;
}

}  // namespace

wxFormBuilderMachineConfigDlg::wxFormBuilderMachineConfigDlg(wxWindow* parent, wxWindowID id, const wxString& title,
                                                             const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);

  auto* nameRow = new wxBoxSizer(wxHORIZONTAL);
  nameRow->Add(Label(this, "Config Filename:"), 1, wxALL, 8);
  // With this style Enter in the field raises wxEVT_TEXT_ENTER; a handler that takes it without
  // skipping keeps Enter from the default OK button.
  m_fileNameEntry = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                   wxTE_PROCESS_ENTER);
  nameRow->Add(m_fileNameEntry, 2, wxEXPAND | wxALL, 5);
  sizer->Add(nameRow, 0, wxEXPAND, 0);

  auto* area = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, "Machinable Area"), wxHORIZONTAL);
  wxWindow* areaBox = area->GetStaticBox();
  // Adds one caption and value to the area box and returns only the value label, as the caption is
  // not kept for later changes.
  auto pair = [&](const wxString& caption) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(Label(areaBox, caption), 0, wxALL, 5);
    wxStaticText* value = Label(areaBox, "000.000");
    row->Add(value, 0, wxALL, 5);
    area->Add(row, 1, wxEXPAND, 0);
    return value;
  };
  m_xValue = pair("X:");
  m_yValue = pair("Y:");
  m_zValue = pair("Z:");
  sizer->Add(area, 0, wxEXPAND, 0);

  auto* motion = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, "Motion"), wxHORIZONTAL);
  wxWindow* motionBox = motion->GetStaticBox();
  motion->Add(Label(motionBox, "Default Move Rate"), 0, wxALL, 8);
  m_moveRateControl = Decimal(motionBox, 9999);
  motion->Add(m_moveRateControl, 0, wxALL, 5);
  motion->Add(Label(motionBox, "mm/sec"), 0, wxALL, 8);
  sizer->Add(motion, 0, wxEXPAND, 0);

  auto* plate = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, "Z Touch Plate"), wxHORIZONTAL);
  wxWindow* plateBox = plate->GetStaticBox();
  plate->Add(Label(plateBox, "Plate Thickness"), 0, wxALL, 8);
  m_thicknessControl = Decimal(plateBox, 100);
  plate->Add(m_thicknessControl, 0, wxALL, 5);
  plate->Add(Label(plateBox, "mm"), 0, wxALL, 8);
  sizer->Add(plate, 0, wxEXPAND, 0);

  // The rows above have no share in the height, so this spacer takes what is spare and holds the
  // button at the bottom edge.
  sizer->AddStretchSpacer(1);
  m_okButton = new wxButton(this, wxID_OK, "OK");
  m_okButton->SetDefault();
  sizer->Add(m_okButton, 0, wxALIGN_RIGHT | wxALL, 5);

  SetSizer(sizer);
  Layout();
  LimitWindowSize(this, wxSize(300, 250), wxSize(800, 480));
  Centre(wxBOTH);

  Bind(wxEVT_CLOSE_WINDOW, &wxFormBuilderMachineConfigDlg::OnClose, this);
  // OnSave sees the click before wxDialog does; the dialog's usual handling of wxID_OK, which
  // closes it, follows if the handler skips the event.
  m_okButton->Bind(wxEVT_BUTTON, &wxFormBuilderMachineConfigDlg::OnSave, this);
}

// Runs before the base class destroys the button, so the pointer can still be used.
wxFormBuilderMachineConfigDlg::~wxFormBuilderMachineConfigDlg() {
  Unbind(wxEVT_CLOSE_WINDOW, &wxFormBuilderMachineConfigDlg::OnClose, this);
  m_okButton->Unbind(wxEVT_BUTTON, &wxFormBuilderMachineConfigDlg::OnSave, this);
}
