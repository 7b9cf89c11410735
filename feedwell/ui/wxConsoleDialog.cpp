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
#include "support/text/TextConversions.h"

wxConsoleDialog::wxConsoleDialog(wxWindow* parent, FeedwellApp* app)
    : ConsoleDialog(parent, wxID_ANY, "Console", wxDefaultPosition, wxSize(300, 480)), app_(app), showTimer_(this) {
  SetClientSizeAtLeast(this, wxSize(300, 500));
  m_logView->SetReadOnly(true);
  // Nothing is ever undone in a read-only view: the dropped lines must not live on as undo data.
  m_logView->SetUndoCollection(false);
  m_logView->SetLexer(wxSTC_LEX_XML);
  m_logView->StyleSetForeground(2, wxColour(0, 150, 0));
  m_logView->SetKeyWords(0, "G");
  m_logView->SetKeyWords(3, "M00 M0 M01 M1 M02 M2");
  SetIcons(GetAppIcons());
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { ShowPendingLines(); });
  // A hidden console only gathers; it shows what came meanwhile when it is shown again.
  Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
    if (event.IsShown()) ShowPendingLines();
    event.Skip();
  });
}

void wxConsoleDialog::OnLineReceived(const std::string& line) { AppendLine(line, true); }

void wxConsoleDialog::OnLineSent(const std::string& line) { AppendLine(line, false); }

void wxConsoleDialog::AppendLine(const std::string& line, bool received) {
  const std::string trimmed = TrimLine(line);
  // A log entry of its own for each line would cost more than the rest of the stream together.
  (unlogged_ += received ? "\t" : "") += trimmed;
  unlogged_ += '\n';
  pending_.push_back((received ? "\n\t" : "\n") + trimmed);
  if (pending_.size() > static_cast<size_t>(kKeptLines)) pending_.pop_front();
  if (!showTimer_.IsRunning()) showTimer_.StartOnce(kShowIntervalMs);
}

void wxConsoleDialog::ShowPendingLines() {
  if (!unlogged_.empty()) {
    unlogged_.pop_back();
    if (auto log = GetLogger("Console").lock()) log->info("{}", unlogged_);
    unlogged_.clear();
  }
  if (pending_.empty() || !IsShown()) return;
  const int caret = m_logView->GetCurrentPos();
  const bool follow = caret == m_logView->GetTextLength();
  std::wstring text;
  for (const std::string& line : pending_) text += Utf8OrLatin1ToWide(line);
  const bool replacesAll = pending_.size() >= static_cast<size_t>(kKeptLines);
  pending_.clear();

  m_logView->SetReadOnly(false);
  // The first line stays empty: every line is written behind its own line break.
  if (replacesAll) m_logView->ClearAll();
  m_logView->AppendText(text);
  const int excess = m_logView->GetLineCount() - 1 - kKeptLines;
  if (excess > 0) {
    const int from = m_logView->PositionFromLine(1);
    m_logView->DeleteRange(from, m_logView->PositionFromLine(excess + 1) - from);
  }
  m_logView->SetReadOnly(true);

  // Anchor and caret to the new end, the view scrolled to them: one move, one styling of the end.
  if (follow) m_logView->GotoPos(m_logView->GetTextLength());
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
