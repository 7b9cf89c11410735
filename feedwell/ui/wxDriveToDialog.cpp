/*
 * Shows the machine's current position, takes a whole-number target for each axis and asks the app
 * to move there. The target fields are filled from the position at first, then by the user or by a
 * stored preset. Before a move or a store, the typed text is parsed, rounded and written back to
 * the fields, so that later steps work on what the user sees. Presets are .ini files in one
 * folder, and the choice lists their names without the extension. fromPosition_ links the steps:
 * it tells a field that was merely filled in from one that holds a real target.
 */
#include "feedwell/ui/wxDriveToDialog.h"

#include <optional>

#include <boost/filesystem.hpp>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include "feedwell/core/FeedwellApp.h"
#include "feedwell/core/AppFolders.h"
#include "feedwell/core/FeedwellConfig.h"
#include "feedwell/ui/DriveToTarget.h"
#include "feedwell/ui/FeedwellImages.h"
#include "feedwell/ui/wxFittedText.h"
#include "feedwell/ui/WindowSizing.h"
#include "feedwell/ui/FileNameRules.h"
#include "feedwell/ui/MachineStatusDisplay.h"
#include "feedwell/ui/PositionPreset.h"
#include "feedwell/ui/TargetField.h"
#include "feedwell/ui/wxNewPresetForm.h"
#include "foundation/geometry/geVector3.h"
#include "support/text/TextConversions.h"

namespace fs = boost::filesystem;

namespace {

fs::path PresetFolder() { return fs::path(GetAppDataFolder().ToUtf8()) / "Positions"; }

fs::path PresetPath(const std::wstring& fileName) { return PresetFolder() / WideToUtf8(fileName); }

// GTK clamps a typed value to a spin control's range without a word; the controls' own range is
// wider, so that a value outside the fields' range is refused with a message on "Go".
constexpr double kControlRange = 1e9;

// Indexed like the fields arrays and the vectors' components: 0 is X, 1 is Y, 2 is Z.
const wchar_t* const kAxisNames[] = {L"X", L"Y", L"Z"};

wxString FormatPosition(double value) { return wxString::Format("%.3f", value); }

}  // namespace

wxDriveToDialog::wxDriveToDialog(wxWindow* parent, FeedwellApp* app)
    : wxFormBuilderDriveToDlg(parent, wxID_ANY, "Drive To Coordinates", wxDefaultPosition, wxSize(480, 329)),
      app_(app) {
  SetIcons(GetAppIcons());
  SetClientSizeAtLeast(this, wxSize(300, 200));
  MachineState state;
  app_->GetMachineState(state);
  ShowPosition(state.WorkPosition.x, state.WorkPosition.y, state.WorkPosition.z);
  SetTargetPosition(state.WorkPosition.x, state.WorkPosition.y, state.WorkPosition.z);
  // Must follow SetTargetPosition, which empties these texts. They are read back from the fields
  // because OnGo compares text with text.
  fromPosition_ = {m_xTarget->GetTextValue(), m_yTarget->GetTextValue(), m_zTarget->GetTextValue()};
  for (wxSpinCtrlDouble* target : {m_xTarget, m_yTarget, m_zTarget}) {
    target->SetRange(-kControlRange, kControlRange);
    SetSpinControlChars(target, 5);  // "-9999"
    MakeTargetField(target);
    // What the user types replaces the value: a click would otherwise only place the caret. After
    // the toolkit has handled the click that gave the focus.
    target->Bind(wxEVT_SET_FOCUS, [target](wxFocusEvent& event) {
      target->CallAfter([target] { target->SetSelection(-1, -1); });
      event.Skip();
    });
  }
  RefreshPresetList();
  UpdateZControls();
  safeFocus_ = std::make_unique<SafeFocus>(this, m_xTarget, std::vector<wxWindow*>{m_goButton, m_abortButton});
}

// Rebuilds the choice from the folder. A missing folder gives an empty list, and a file "left.ini"
// is listed as "left". Clearing drops the selection, so there is nothing left for the delete
// button to act on.
void wxDriveToDialog::RefreshPresetList() {
  m_presetChoice->Clear();
  boost::system::error_code error;
  const fs::path folder = PresetFolder();
  if (fs::is_directory(folder, error)) {
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      if (!fs::is_regular_file(it->path(), error) || it->path().extension() != ".ini") continue;
      m_presetChoice->Append(wxString::FromUTF8(it->path().stem().string()));
    }
  }
  m_deletePresetButton->Enable(false);
}

// Touches only the current-position labels, so a moving machine does not overwrite a target being
// typed.
void wxDriveToDialog::OnPositionChanged(const MachineState& state) {
  ShowPosition(state.WorkPosition.x, state.WorkPosition.y, state.WorkPosition.z);
}

void wxDriveToDialog::ShowPosition(double x, double y, double z) {
  m_xCurrent->SetLabel(FormatPosition(x));
  m_yCurrent->SetLabel(FormatPosition(y));
  m_zCurrent->SetLabel(FormatPosition(z));
}

void wxDriveToDialog::SetTargetPosition(double x, double y, double z) {
  // With no remembered texts, OnGo takes all three values as targets, even one that equals the
  // current position.
  fromPosition_ = {};
  ShowTarget(m_xTarget, x);
  ShowTarget(m_yTarget, y);
  ShowTarget(m_zTarget, z);
}

// A disabled Z field keeps its value: SavePreset still stores it, while OnGo leaves it out.
void wxDriveToDialog::UpdateZControls() {
  const bool withZ = m_includeZCheck->GetValue();
  m_zTarget->Enable(withZ);
  m_zCurrent->Enable(withZ);
  m_zAxisLabel->Enable(withZ);
}

// Expects the name with its extension. When no position can be read from the file, the fields stay
// as they are.
void wxDriveToDialog::LoadPreset(const std::wstring& fileName) {
  if (const auto position = ReadPresetFile(PresetPath(fileName).string()))
    SetTargetPosition(position->x, position->y, position->z);
}

bool wxDriveToDialog::SavePreset(const std::wstring& name) {
  boost::system::error_code error;
  const fs::path folder = PresetFolder();
  // A failure to create the folder is not reported here; it shows up as the failed write below.
  if (!fs::is_directory(folder, error)) fs::create_directories(folder, error);
  const PresetPosition position{m_xTarget->GetValue(), m_yTarget->GetValue(), m_zTarget->GetValue()};
  if (!WritePresetFile(PresetPath(name + L".ini").string(), position)) {
    wxMessageBox(wxString(L"Preset \"") + name + L"\" could not be stored.", "Feedwell", wxOK | wxICON_ERROR, this);
    return false;
  }
  wxMessageBox(wxString(L"Preset \"") + name + L"\" has been stored.", "Feedwell", wxOK | wxICON_INFORMATION, this);
  return true;
}

// An empty selection only disables the delete button and leaves the targets alone.
void wxDriveToDialog::OnRetrievePreset(wxCommandEvent&) {
  const std::wstring name = m_presetChoice->GetStringSelection().ToStdWstring();
  m_deletePresetButton->Enable(!name.empty());
  if (!name.empty()) LoadPreset(name + L".ini");
}

void wxDriveToDialog::OnDeletePreset(wxCommandEvent&) {
  const int index = m_presetChoice->GetSelection();
  if (index == wxNOT_FOUND) return;
  const std::wstring name = m_presetChoice->GetString(index).ToStdWstring();
  const int answer = wxMessageBox(wxString(L"Are you sure you want to delete the Preset named \"") + name + L"\"?",
                                  "Delete Preset", wxYES_NO | wxNO_DEFAULT | wxICON_WARNING, this);
  if (answer != wxYES) return;
  boost::system::error_code error;
  const fs::path path = PresetPath(name + L".ini");
  if (fs::exists(path, error)) fs::remove(path, error);
  m_presetChoice->Delete(index);
  m_deletePresetButton->Enable(false);
}

void wxDriveToDialog::OnIncludeZ(wxCommandEvent&) { UpdateZControls(); }

void wxDriveToDialog::OnStorePreset(wxCommandEvent&) {
  // Before the name is asked for; the fields then hold the whole numbers that SavePreset stores.
  geVector3 typed;
  // All three fields are checked even with Z switched off, because a preset holds three
  // coordinates.
  if (!TakeTypedTargets(3, typed)) return;
  wxNewPresetForm form(this);
  if (form.ShowModal() != wxID_OK) return;
  const std::wstring name = form.GetName().ToStdWstring();
  if (name.empty()) return;
  std::wstring message;
  // The name becomes part of a path in PresetPath, so it has to pass this check before SavePreset
  // uses it.
  if (!IsUsableFileName(name, message)) {
    wxMessageBox(message, "Feedwell", wxOK | wxICON_ERROR, this);
    return;
  }
  // Written first: a name is listed only once its file exists.
  if (!SavePreset(name)) return;
  m_presetChoice->Append(name);
  m_presetChoice->SetSelection(m_presetChoice->FindString(name, true));
  // Selecting an entry from code sends no event, so the handler is called directly. It enables the
  // delete button and loads the stored values back, which also makes all three fields targets for
  // the next "Go".
  wxCommandEvent retrieve(wxEVT_CHOICE, m_presetChoice->GetId());
  OnRetrievePreset(retrieve);
}

void wxDriveToDialog::OnGo(wxCommandEvent&) {
  MachineState state;
  app_->GetMachineState(state);
  if (state.Connected && IsJobRunning(static_cast<int>(state.State))) {
    wxMessageBox("A job is running; the machine cannot be driven now.", "Feedwell", wxOK | wxICON_WARNING, this);
    return;
  }
  const bool withZ = m_includeZCheck->GetValue();
  const int axisCount = withZ ? 3 : 2;
  geVector3 target;
  // With Z left out its field is not parsed, so unusable text there does not block an XY move.
  if (!TakeTypedTargets(axisCount, target)) return;
  const geVector3& travel = app_->GetConfig().Dimensions;
  wxSpinCtrlDouble* const fields[] = {m_xTarget, m_yTarget, m_zTarget};
  for (int axis = 0; axis < axisCount; ++axis) {
    // A field that still holds the position it was filled in with is no target: its axis stays
    // where it stands, not at the whole number shown. Changed once, it is a target from then on.
    if (!fromPosition_[axis].empty() && fields[axis]->GetTextValue() == fromPosition_[axis]) {
      geUnset(target[axis]);
      continue;
    }
    // Stays cleared even when this attempt is refused below.
    fromPosition_[axis].clear();
    const std::wstring refusal =
        RefusalOfDriveToTarget(kAxisNames[axis], target[axis], state.WorkPosition[axis], travel[axis]);
    if (!refusal.empty()) {
      wxMessageBox(refusal, "Feedwell", wxOK | wxICON_WARNING, this);
      return;
    }
  }
  // Reached only after each axis in use has passed, so a refused Y does not leave X moving alone.
  m_abortButton->Enable(true);
  if (withZ)
    app_->MoveTo(target.x, target.y, target.z);
  else
    app_->MoveToXY(target.x, target.y);
}

// Works in axis order and stops at the first bad field: earlier fields are by then already
// rewritten as whole numbers, later ones are untouched. A typed 12.6, for example, becomes 13 both
// in the field and in target.
bool wxDriveToDialog::TakeTypedTargets(int count, geVector3& target) {
  wxSpinCtrlDouble* const fields[] = {m_xTarget, m_yTarget, m_zTarget};
  for (int axis = 0; axis < count; ++axis) {
    // The text is what counts: the field shows exactly what goes to the machine.
    const wxString text = fields[axis]->GetTextValue();
    const std::optional<double> typed = ParseTypedTarget(text.utf8_string());
    if (!typed) {
      wxMessageBox(RefusalOfTypedTarget(kAxisNames[axis], text.ToStdWstring()), "Feedwell", wxOK | wxICON_WARNING,
                   this);
      // Set after the message box has closed; the focus handler bound in the constructor then
      // selects the text, so typing replaces the bad entry.
      fields[axis]->SetFocus();
      return false;
    }
    target[axis] = WholeTarget(*typed);
    ShowTarget(fields[axis], target[axis]);
  }
  return true;
}

// Passed on whatever the connection or job state, unlike "Go".
void wxDriveToDialog::OnAbort(wxCommandEvent&) { app_->EmergencyStop(); }
