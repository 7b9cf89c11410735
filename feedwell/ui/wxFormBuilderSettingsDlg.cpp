/*
 * Builds the settings dialog from two titled groups, one of check boxes and one for the controller
 * and its machine file, with "OK" below. The combo boxes start empty, and filling them is left to
 * the derived dialog. Every change by the user goes to a virtual handler bound at the end of the
 * constructor, and the destructor undoes the same list of bindings.
 */
#include "feedwell/ui/wxFormBuilderSettingsDlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "feedwell/ui/WindowSizing.h"

wxFormBuilderSettingsDlg::wxFormBuilderSettingsDlg(wxWindow* parent, wxWindowID id, const wxString& title,
                                                   const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);

  auto* options = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, "Feedwell Options"), wxVERTICAL);
  // The controls of a group are made as children of its static box, not of the dialog, which is
  // the parentage wxWidgets recommends for a wxStaticBoxSizer.
  wxWindow* optionsBox = options->GetStaticBox();
  m_autoRunCheck = new wxCheckBox(optionsBox, wxID_ANY, "Auto Run");
  options->Add(m_autoRunCheck, 0, wxALL, 5);
  m_autoHomeCheck = new wxCheckBox(optionsBox, wxID_ANY, "Auto Home");
  options->Add(m_autoHomeCheck, 0, wxALL, 5);
  m_webInterfaceCheck = new wxCheckBox(optionsBox, wxID_ANY, "Enable Web Interface");
  // A hidden window takes no room in a sizer, so the group closes up as if the box were not there.
  // It is still created and bound, so code that reads or sets it needs no check.
  m_webInterfaceCheck->Hide();
  options->Add(m_webInterfaceCheck, 0, wxALL, 5);
  sizer->Add(options, 1, wxEXPAND, 0);

  auto* machine = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, "Machine Configuration"), wxVERTICAL);
  wxWindow* machineBox = machine->GetStaticBox();
  auto* controllerRow = new wxBoxSizer(wxHORIZONTAL);
  auto* controllerLabel = new wxStaticText(machineBox, wxID_ANY, "Controller Name:");
  controllerLabel->Wrap(-1);
  controllerRow->Add(controllerLabel, 0, wxALL, 8);
  // Read-only: typed text would be ignored, so the field does not offer typing.
  m_controllerCombo = new wxComboBox(machineBox, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                     nullptr, wxCB_READONLY);
  controllerRow->Add(m_controllerCombo, 0, wxALL, 5);
  machine->Add(controllerRow, 1, wxEXPAND, 0);
  auto* fileRow = new wxBoxSizer(wxHORIZONTAL);
  auto* fileLabel = new wxStaticText(machineBox, wxID_ANY, "Configuration File:");
  fileLabel->Wrap(-1);
  fileRow->Add(fileLabel, 0, wxALL, 5);
  m_machineFileCombo = new wxComboBox(machineBox, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                      nullptr, wxCB_READONLY);
  fileRow->Add(m_machineFileCombo, 0, wxALL, 5);
  m_editButton = new wxButton(machineBox, wxID_ANY, "Edit...");
  fileRow->Add(m_editButton, 0, wxALL, 5);
  machine->Add(fileRow, 1, wxEXPAND, 0);
  sizer->Add(machine, 1, wxEXPAND, 0);

  // The standard id lets wxDialog handle the click itself and return wxID_OK from ShowModal, which
  // is why no handler is bound to this button below.
  m_okButton = new wxButton(this, wxID_OK, "OK");
  m_okButton->SetDefault();
  sizer->Add(m_okButton, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

  SetSizer(sizer);
  Layout();
  LimitWindowSize(this, wxSize(350, 240), wxSize(800, 480));
  Centre(wxBOTH);

  using Self = wxFormBuilderSettingsDlg;
  // Bound on the dialog itself, so that the close box and Close() both reach OnClose. The bindings
  // come last, after every control they name has been made.
  Bind(wxEVT_CLOSE_WINDOW, &Self::OnClose, this);
  m_autoRunCheck->Bind(wxEVT_CHECKBOX, &Self::OnAutoRun, this);
  m_autoHomeCheck->Bind(wxEVT_CHECKBOX, &Self::OnAutoHome, this);
  m_webInterfaceCheck->Bind(wxEVT_CHECKBOX, &Self::OnEnableWebInterface, this);
  m_controllerCombo->Bind(wxEVT_COMBOBOX, &Self::OnControllerName, this);
  m_machineFileCombo->Bind(wxEVT_COMBOBOX, &Self::OnConfigurationFile, this);
  m_editButton->Bind(wxEVT_BUTTON, &Self::OnEditMachineConfig, this);
}

// The controls are children of the dialog and are destroyed only later, by the base class, so they
// can still be used here. Unbind finds a binding only by the same event, method and object: a line
// added to the constructor's list needs its twin here.
wxFormBuilderSettingsDlg::~wxFormBuilderSettingsDlg() {
  using Self = wxFormBuilderSettingsDlg;
  Unbind(wxEVT_CLOSE_WINDOW, &Self::OnClose, this);
  m_autoRunCheck->Unbind(wxEVT_CHECKBOX, &Self::OnAutoRun, this);
  m_autoHomeCheck->Unbind(wxEVT_CHECKBOX, &Self::OnAutoHome, this);
  m_webInterfaceCheck->Unbind(wxEVT_CHECKBOX, &Self::OnEnableWebInterface, this);
  m_controllerCombo->Unbind(wxEVT_COMBOBOX, &Self::OnControllerName, this);
  m_machineFileCombo->Unbind(wxEVT_COMBOBOX, &Self::OnConfigurationFile, this);
  m_editButton->Unbind(wxEVT_BUTTON, &Self::OnEditMachineConfig, this);
}
