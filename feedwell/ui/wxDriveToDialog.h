#pragma once
// The drive-to dialog: type a target, move there with a rapid move, stop, and keep named presets.

#include <array>
#include <memory>
#include <string>

#include "feedwell/ui/SafeFocus.h"
#include "feedwell/ui/wxFormBuilderDriveToDlg.h"

class FeedwellApp;
class geVector3;
struct MachineState;

class wxDriveToDialog : public wxFormBuilderDriveToDlg {
 public:
  wxDriveToDialog(wxWindow* parent, FeedwellApp* app);

  void RefreshPresetList();
  void OnPositionChanged(const MachineState& state);
  void ShowPosition(double x, double y, double z);
  // Each target is rounded to the nearest whole number; "Go" refuses one outside -9999 to 9999.
  // The dialog opens with the position rounded so: a field that still holds it leaves its axis
  // where it stands on "Go", and one set here (a preset) is a target like one typed.
  void SetTargetPosition(double x, double y, double z);
  void UpdateZControls();
  void LoadPreset(const std::wstring& fileName);
  // False (after telling the user) when the file could not be written.
  bool SavePreset(const std::wstring& name);

 protected:
  void OnRetrievePreset(wxCommandEvent& event) override;
  void OnDeletePreset(wxCommandEvent& event) override;
  void OnIncludeZ(wxCommandEvent& event) override;
  void OnStorePreset(wxCommandEvent& event) override;
  void OnGo(wxCommandEvent& event) override;
  void OnAbort(wxCommandEvent& event) override;

 private:
  // Reads the text of the first count target fields (X, Y, Z) into target, each as the whole
  // number the field then shows. False, after naming the field and giving it the focus, when one
  // holds text that is no number.
  bool TakeTypedTargets(int count, geVector3& target);

  // What each target field was filled in with from the position, until it is set otherwise.
  std::array<wxString, 3> fromPosition_;
  FeedwellApp* app_;
  // "Go" and "Abort!" take the keys only when the user has put the focus on them.
  std::unique_ptr<SafeFocus> safeFocus_;
};
