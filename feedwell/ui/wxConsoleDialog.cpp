#include "feedwell/ui/wxConsoleDialog.h"

#include <wx/msgdlg.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>

#include "feedwell/core/FeedwellApp.h"
#include "feedwell/core/logging/Logging.h"
#include "feedwell/ui/ConsoleText.h"
#include "feedwell/ui/FeedwellImages.h"
#include "feedwell/ui/WindowSizing.h"
#include "feedwell/ui/MachineStatusDisplay.h"

wxConsoleDialog::wxConsoleDialog(wxWindow* parent, FeedwellApp* app)
    : ConsoleDialog(parent, wxID_ANY, "Console", wxDefaultPosition, wxSize(300, 480)), app_(app) {
  SetClientSizeAtLeast(this, wxSize(300, 500));
  m_logView->SetReadOnly(true);
  m_logView->SetLexer(wxSTC_LEX_XML);
  m_logView->StyleSetForeground(2, wxColour(0, 150, 0));
  m_logView->SetKeyWords(0, "G");
  m_logView->SetKeyWords(3, "M00 M0 M01 M1 M02 M2");
  SetIcons(GetAppIcons());
}

void wxConsoleDialog::OnLineReceived(const std::string& line) { AppendLine(line, true); }

void wxConsoleDialog::OnLineSent(const std::string& line) { AppendLine(line, false); }

void wxConsoleDialog::AppendLine(const std::string& line, bool received) {
  const int caret = m_logView->GetCurrentPos();
  const int length = m_logView->GetTextLength();
  const std::string trimmed = TrimLine(line);

  m_logView->SetReadOnly(false);
  m_logView->AppendText(received ? "\n\t" : "\n");
  m_logView->AppendText(DecodeMachineText(trimmed));
  // Drop the oldest lines past the limit; the first line stays empty as every line is written
  // behind its own line break.
  const int excess = m_logView->GetLineCount() - 1 - kKeptLines;
  if (excess > 0) {
    const int from = m_logView->PositionFromLine(1);
    m_logView->DeleteRange(from, m_logView->PositionFromLine(excess + 1) - from);
  }
  m_logView->SetReadOnly(true);

  if (auto log = GetLogger("Console").lock()) log->info("{}{}", received ? "\t" : "", trimmed);

  if (caret == length) {
    const int end = m_logView->GetTextLength();
    m_logView->ScrollToEnd();
    m_logView->SetAnchor(end);
    m_logView->SetCurrentPos(end);
  }
}

void wxConsoleDialog::SendCommand() {
  const std::optional<std::string> realtime = RealtimeCommand(m_commandEntry->GetValue());
  MachineState state;
  app_->GetMachineState(state);
  if (state.Connected && IsJobRunning(static_cast<int>(state.State)) && !realtime) {
    wxMessageBox("A job is running. Only the real-time commands (?, !, ~ and the override bytes) can be sent now.",
                 "Feedwell", wxOK | wxICON_WARNING, this);
    return;
  }
  // The controller sends a real-time byte at once, ahead of the job's queued lines.
  app_->SendCommand(realtime ? *realtime : StripControlCharacters(m_commandEntry->GetValue().utf8_string()));
  m_commandEntry->Clear();
}

void wxConsoleDialog::OnCommandEnter(wxCommandEvent&) { SendCommand(); }

void wxConsoleDialog::OnSend(wxCommandEvent&) { SendCommand(); }
