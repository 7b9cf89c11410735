#pragma once
// Shows the machine part of the settings; edits the move rate and the plate thickness and saves
// the machine file, under its name or a new one.

#include "feedwell/core/FeedwellConfig.h"
#include "feedwell/ui/wxFormBuilderMachineConfigDlg.h"

class wxMachineConfigDialog : public wxFormBuilderMachineConfigDlg {
 public:
  wxMachineConfigDialog(wxWindow* parent, const FeedwellConfig& config);

  void FillControls();
  const FeedwellConfig& GetConfig() const { return config_; }

 protected:
  void OnClose(wxCloseEvent& event) override;
  void OnSave(wxCommandEvent& event) override;

 private:
  FeedwellConfig config_;
};
