#pragma once
// Edits a copy of the settings: Auto Run, Auto Home, the controller kind and the machine file.

#include "feedwell/core/FeedwellConfig.h"
#include "feedwell/ui/wxFormBuilderSettingsDlg.h"

class wxSettingsDialog : public wxFormBuilderSettingsDlg {
 public:
  wxSettingsDialog(wxWindow* parent, const FeedwellConfig& config);

  const FeedwellConfig& GetConfig() const { return config_; }
  bool MachineConfigEdited() const { return machineConfigEdited_; }
  void FillControls();

 protected:
  void OnClose(wxCloseEvent& event) override;
  void OnAutoRun(wxCommandEvent& event) override;
  void OnAutoHome(wxCommandEvent& event) override;
  void OnEnableWebInterface(wxCommandEvent& event) override;
  void OnControllerName(wxCommandEvent& event) override;
  void OnConfigurationFile(wxCommandEvent& event) override;
  void OnEditMachineConfig(wxCommandEvent& event) override;

 private:
  FeedwellConfig config_;
  bool machineConfigEdited_ = false;
};
