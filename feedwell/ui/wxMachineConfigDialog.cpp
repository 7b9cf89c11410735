/*
 * Edits a private copy of the settings and writes the machine file on saving. FillControls puts
 * the copy into the controls, and OnSave reads them back, checks them, writes the file and only
 * then takes the new values over. The caller fetches the result with GetConfig after ShowModal has
 * returned wxID_OK.
 */
#include "feedwell/ui/wxMachineConfigDialog.h"

#include <algorithm>
#include <cmath>

#include <boost/filesystem.hpp>
#include <wx/msgdlg.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "feedwell/ui/DialogKeys.h"
#include "feedwell/ui/FeedwellImages.h"
#include "feedwell/ui/WindowSizing.h"
#include "feedwell/ui/FileNameRules.h"
#include "support/text/TextConversions.h"

namespace {

// A spin control holds exactly the number it shows: 2 decimals, within its range.
double Shown(double value, double maximum) {
  // Rounds first and limits afterwards: 1.237 becomes 1.24, -0.5 becomes 0, and 12000 with a
  // maximum of 9999 becomes 9999.
  return std::clamp(std::round(value * 100.0) / 100.0, 0.0, maximum);
}

}  // namespace

wxMachineConfigDialog::wxMachineConfigDialog(wxWindow* parent, const FeedwellConfig& config)
    : wxFormBuilderMachineConfigDlg(parent, wxID_ANY, "Machine Configuration", wxDefaultPosition, wxSize(800, 480)),
      config_(config) {
  SetClientSizeAtLeast(this, wxSize(300, 250));
  SetIcons(GetAppIcons());
  MakeEscapeCancel(this);
  FillControls();
}

void wxMachineConfigDialog::FillControls() {
  m_fileNameEntry->SetValue(config_.GetMachineName());
  m_xValue->SetLabel(wxString::Format("%.2f", config_.Dimensions.x));
  m_yValue->SetLabel(wxString::Format("%.2f", config_.Dimensions.y));
  m_zValue->SetLabel(wxString::Format("%.2f", config_.Dimensions.z));
  m_thicknessControl->SetValue(Shown(config_.ZTouchPlateThickness, 100));
  m_moveRateControl->SetValue(Shown(config_.EffectiveJogFeedrate(), 9999));
  Layout();
}

void wxMachineConfigDialog::OnClose(wxCloseEvent&) {
  // Not passed on: the toolkit's own handling would take the close box as a click on "OK".
  EndModal(wxID_CANCEL);
}

void wxMachineConfigDialog::OnSave(wxCommandEvent&) {
  const std::wstring name = m_fileNameEntry->GetValue().ToStdWstring();
  std::wstring message;
  if (!IsUsableFileName(name, message)) {
    wxMessageBox(message, "Feedwell", wxOK | wxICON_ERROR, this);
    return;
  }
  const double moveRate = Shown(m_moveRateControl->GetValue(), 9999);
  // Tested after rounding, so an entry of 0.004, which would be stored as 0.00, is turned down as
  // well.
  if (moveRate <= 0) {
    wxMessageBox("The default move rate must be above 0.", "Feedwell", wxOK | wxICON_ERROR, this);
    return;
  }
  // The changes go into a second copy. If the file cannot be written, config_ is still as it was,
  // and the dialog stays open for another try.
  FeedwellConfig edited = config_;
  edited.SetMachineFile(name + L".ini");
  edited.JogFeedrate = moveRate;
  edited.ZTouchPlateThickness = Shown(m_thicknessControl->GetValue(), 100);
  std::string reason;
  if (!edited.SaveMachineSettings(reason)) {
    wxMessageBox(wxString(L"The machine file \"") + wxString::FromUTF8(edited.MachineFile.ToUtf8()) +
                     L"\" could not be written: " + wxString::FromUTF8(reason) + L".",
                 "Feedwell", wxOK | wxICON_ERROR, this);
    return;
  }
  // Taken over only after the write succeeded, so GetConfig never returns values that failed to
  // reach the file.
  config_ = edited;
  EndModal(wxID_OK);
}
