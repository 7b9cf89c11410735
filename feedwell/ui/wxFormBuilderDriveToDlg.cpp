/*
 * Builds the drive-to dialog from three stacked parts: presets, a grid of axis positions with
 * their targets, and the command buttons. The constructor creates the controls, lays them out and
 * last binds their events to the virtual handlers of the class, so an override in a derived class
 * receives them. The form itself drives nothing and fills in no preset; it keeps the controls in
 * members for a derived class to use. The destructor takes the same bindings off again.
 */
#include "feedwell/ui/wxFormBuilderDriveToDlg.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "feedwell/ui/WindowSizing.h"
#include "feedwell/ui/wxFittedText.h"

namespace {

// The target counts in whole millimetres: no decimals, steps of 1, from -9999 to 9999. The text
// argument stays empty, as the number comes from initial.
wxSpinCtrlDouble* MakeTarget(wxWindow* parent, double initial) {
  auto* target = new wxSpinCtrlDouble(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                      wxSP_ARROW_KEYS, -9999, 9999, initial, 1);
  target->SetDigits(0);
  // At least 65 pixels wide, more where the toolkit's best size is larger: a best width of 120
  // stays 120, one of 50 becomes 65. The -1 leaves the height to the control.
  target->SetMinSize(wxSize(std::max(65, target->GetBestSize().x), -1));
  return target;
}

}  // namespace

wxFormBuilderDriveToDlg::wxFormBuilderDriveToDlg(wxWindow* parent, wxWindowID id, const wxString& title,
                                                 const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);

  auto* presets = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, "Presets"), wxHORIZONTAL);
  // Controls inside a group are children of its static box, not of the dialog.
  wxWindow* presetBox = presets->GetStaticBox();
  m_retrieveLabel = new wxStaticText(presetBox, wxID_ANY, "Retrieve:");
  m_retrieveLabel->Wrap(-1);
  presets->Add(m_retrieveLabel, 0, wxALIGN_CENTER | wxALL, 5);
  m_presetChoice = new wxChoice(presetBox, wxID_ANY);
  presets->Add(m_presetChoice, 3, wxALIGN_CENTER | wxALL, 5);
  presets->AddStretchSpacer(1);
  m_deletePresetButton = new wxButton(presetBox, wxID_ANY, "Delete Selected Preset...");
  presets->Add(m_deletePresetButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  sizer->Add(presets, 1, wxEXPAND, 0);

  auto* position = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, "Position (mm)"), wxVERTICAL);
  wxWindow* positionBox = position->GetStaticBox();
  m_includeZCheck = new wxCheckBox(positionBox, wxID_ANY, "Include Z Move");
  position->Add(m_includeZCheck, 0, wxALIGN_RIGHT | wxALL, 5);
  // The sizer fills its cells row by row, so the order of the Add calls makes the table: axis
  // names first, then current positions, then targets, with X, Y and Z as columns.
  auto* grid = new wxGridSizer(3, 3, 0, 0);
  wxFont bold = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  bold.MakeBold();
  auto axis = [&](const wxString& name, int border) {
    auto* label = new wxStaticText(positionBox, wxID_ANY, name);
    label->Wrap(-1);
    label->SetFont(bold);
    grid->Add(label, 1, wxALIGN_CENTER | wxALL, border);
    return label;
  };
  m_xAxisLabel = axis("X", 8);
  m_yAxisLabel = axis("Y", 8);
  m_zAxisLabel = axis("Z", 5);
  // A position of any size keeps the cell as it was.
  auto current = [&] {
    auto* label = new wxFittedText(positionBox, "0.00", wxFittedText::Shape::Message, 1, "-99999.999", wxALIGN_CENTER);
    grid->Add(label, 0, wxALIGN_CENTER | wxALL, 5);
    return label;
  };
  m_xCurrent = current();
  m_yCurrent = current();
  m_zCurrent = current();
  m_xTarget = MakeTarget(positionBox, -4);
  grid->Add(m_xTarget, 1, wxALIGN_CENTER | wxALL, 5);
  m_yTarget = MakeTarget(positionBox, -2);
  grid->Add(m_yTarget, 1, wxALIGN_CENTER | wxALL, 5);
  m_zTarget = MakeTarget(positionBox, 0);
  grid->Add(m_zTarget, 1, wxALIGN_CENTER | wxALL, 5);
  position->Add(grid, 0, wxEXPAND, 0);
  sizer->Add(position, 1, wxEXPAND, 0);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer(2);
  m_storePresetButton = new wxButton(this, wxID_ANY, "Store As Preset...");
  buttons->Add(m_storePresetButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  m_goButton = new wxButton(this, wxID_ANY, "Go");
  buttons->Add(m_goButton, 0, wxALIGN_CENTER | wxALL, 5);
  m_abortButton = new wxButton(this, wxID_ANY, "Abort!");
  m_abortButton->SetFont(bold);
  m_abortButton->SetForegroundColour(wxColour(255, 0, 0));
  // Starts disabled while Go starts enabled; the form does not switch it, which leaves that to the
  // code that starts a move.
  m_abortButton->Enable(false);
  // Abort takes six of the nine shares of the width that the other two buttons leave: of 450
  // pixels the spacers get 100 and 50, the button 300.
  buttons->Add(m_abortButton, 6, wxEXPAND | wxALL, 5);
  buttons->AddStretchSpacer(1);
  sizer->Add(buttons, 1, wxEXPAND, 0);
  // No default button: Enter in a target field (which GTK's spin fields take to confirm the
  // number) neither drives nor stops the machine.

  SetSizer(sizer);
  Layout();
  LimitWindowSize(this, wxSize(480, 320), wxSize(800, 480));
  Centre(wxBOTH);

  m_presetChoice->Bind(wxEVT_CHOICE, &wxFormBuilderDriveToDlg::OnRetrievePreset, this);
  m_deletePresetButton->Bind(wxEVT_BUTTON, &wxFormBuilderDriveToDlg::OnDeletePreset, this);
  m_includeZCheck->Bind(wxEVT_CHECKBOX, &wxFormBuilderDriveToDlg::OnIncludeZ, this);
  m_storePresetButton->Bind(wxEVT_BUTTON, &wxFormBuilderDriveToDlg::OnStorePreset, this);
  m_goButton->Bind(wxEVT_BUTTON, &wxFormBuilderDriveToDlg::OnGo, this);
  m_abortButton->Bind(wxEVT_BUTTON, &wxFormBuilderDriveToDlg::OnAbort, this);
}

// The controls still exist here, since the base class destroys them after this body. Unbind has to
// name the same event, method and object as its Bind, or it finds nothing to remove.
wxFormBuilderDriveToDlg::~wxFormBuilderDriveToDlg() {
  m_presetChoice->Unbind(wxEVT_CHOICE, &wxFormBuilderDriveToDlg::OnRetrievePreset, this);
  m_deletePresetButton->Unbind(wxEVT_BUTTON, &wxFormBuilderDriveToDlg::OnDeletePreset, this);
  m_includeZCheck->Unbind(wxEVT_CHECKBOX, &wxFormBuilderDriveToDlg::OnIncludeZ, this);
  m_storePresetButton->Unbind(wxEVT_BUTTON, &wxFormBuilderDriveToDlg::OnStorePreset, this);
  m_goButton->Unbind(wxEVT_BUTTON, &wxFormBuilderDriveToDlg::OnGo, this);
  m_abortButton->Unbind(wxEVT_BUTTON, &wxFormBuilderDriveToDlg::OnAbort, this);
}
