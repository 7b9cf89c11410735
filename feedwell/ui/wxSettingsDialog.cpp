/*
 * Edits a private copy of the configuration. FillControls carries config_ into the controls, and
 * the handlers write each changed control straight back, so nothing has to be gathered when the
 * dialog ends. The configuration passed in stays untouched; the edits are read through GetConfig.
 */
#include "feedwell/ui/wxSettingsDialog.h"

#include <algorithm>

#include <wx/checkbox.h>
#include <wx/combobox.h>

#include "feedwell/ui/DialogKeys.h"
#include "feedwell/ui/FeedwellImages.h"
#include "feedwell/ui/WindowSizing.h"
#include "feedwell/ui/wxMachineConfigDialog.h"
#include "support/text/StringHelpers.h"

namespace {

// The first entry equal to text, ignoring ASCII case; wxNOT_FOUND when none is.
int FindIgnoringCase(const wxComboBox* list, const std::wstring& text) {
  // Entries differing only in case count as equal, and the lowest index wins.
  for (unsigned i = 0; i < list->GetCount(); ++i)
    if (CompareNoCaseW(list->GetString(i).ToStdWstring(), text)) return static_cast<int>(i);
  return wxNOT_FOUND;
}

}  // namespace

wxSettingsDialog::wxSettingsDialog(wxWindow* parent, const FeedwellConfig& config)
    : wxFormBuilderSettingsDlg(parent, wxID_ANY, "Settings", wxDefaultPosition, wxSize(355, 240)), config_(config) {
  SetIcons(GetAppIcons());
  MakeEscapeCancel(this);
  // The names must be in the list before FillControls runs, which can only select an entry that
  // exists.
  for (const wchar_t* name : {L"Emblaser 1", L"Emblaser 1 (Rev 2)", L"Grbl", L"Roland"}) m_controllerCombo->Append(name);
  SetClientSizeAtLeast(this, wxSize(400, 260));
  FillControls();
}

void wxSettingsDialog::FillControls() {
  m_autoRunCheck->SetValue(config_.CutImmediately);
  m_autoHomeCheck->SetValue(config_.AlwaysHome);
  m_webInterfaceCheck->SetValue(config_.WebInterface);
  m_machineFileCombo->Clear();
  for (const std::wstring& file : config_.ListMachineFiles()) {
    // Only the last extension goes: "mill.v2.ini" is listed as "mill.v2". Without a dot, rfind
    // gives npos and substr keeps the whole name.
    const size_t dot = file.rfind(L'.');
    m_machineFileCombo->Append(file.substr(0, dot));
  }
  // No match leaves nothing selected and the field empty.
  m_controllerCombo->SetSelection(FindIgnoringCase(m_controllerCombo, config_.Controller));
  m_machineFileCombo->SetSelection(FindIgnoringCase(m_machineFileCombo, config_.GetMachineName()));
}

void wxSettingsDialog::OnClose(wxCloseEvent&) {
  // Not passed on: the toolkit's own handling would take the close box as a click on "OK".
  EndModal(wxID_CANCEL);
}

void wxSettingsDialog::OnAutoRun(wxCommandEvent&) { config_.CutImmediately = m_autoRunCheck->GetValue(); }

void wxSettingsDialog::OnAutoHome(wxCommandEvent&) { config_.AlwaysHome = m_autoHomeCheck->GetValue(); }

void wxSettingsDialog::OnEnableWebInterface(wxCommandEvent&) {
  config_.WebInterface = m_webInterfaceCheck->GetValue();
}

void wxSettingsDialog::OnControllerName(wxCommandEvent&) {
  config_.Controller = m_controllerCombo->GetValue().ToStdWstring();
}

void wxSettingsDialog::OnConfigurationFile(wxCommandEvent&) {
  // Puts back the extension that FillControls cut off for display.
  config_.SetMachineFile(m_machineFileCombo->GetValue().ToStdWstring() + L".ini");
  config_.LoadMachineSettings();
}

void wxSettingsDialog::OnEditMachineConfig(wxCommandEvent&) {
  wxMachineConfigDialog machine(this, config_);
  if (machine.ShowModal() != wxID_OK) return;
  // Never reset, so it stays true even if this dialog is cancelled afterwards.
  machineConfigEdited_ = true;
  // The whole copy is replaced, so all controls are filled again to agree with it.
  config_ = machine.GetConfig();
  FillControls();
}
