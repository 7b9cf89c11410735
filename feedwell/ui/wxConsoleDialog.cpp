#include "feedwell/ui/wxConsoleDialog.h"

#include <algorithm>

#include <wx/msgdlg.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>

#include "feedwell/controllers/ICNCController.h"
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
  // Nobody listens to the view's changes, and their notices would copy each batch once more.
  m_logView->SetModEventMask(0);
  m_logView->SetLexer(wxSTC_LEX_XML);
  m_logView->StyleSetForeground(2, wxColour(0, 150, 0));
  m_logView->SetKeyWords(0, "G");
  m_logView->SetKeyWords(3, "M00 M0 M01 M1 M02 M2");
  SetIcons(GetAppIcons());
  // A timer's handler runs ahead of every event posted meanwhile, and the view's paint follows
  // a batch at once: together they would hold those events for both. The batch is logged here
  // and shown from the queue of posted events, behind those that wait, so that the events
  // posted while it goes in are handled before its paint.
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    LogPendingLines();
    CallAfter([this] { ShowPendingLines(); });
  });
  // A hidden console only gathers; it shows what came meanwhile when it is shown again.
  Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
    if (event.IsShown()) ShowPendingLines();
    event.Skip();
  });
}

void wxConsoleDialog::OnLineReceived(const std::string& line) { AppendLine(line, true); }

void wxConsoleDialog::OnLineSent(const std::string& line) { AppendLine(line, false); }

void wxConsoleDialog::AppendLine(const std::string& line, bool received) {
  const std::string_view trimmed = TrimLine(line);
  // A log entry of its own for each line would cost more than the rest of the stream together.
  if (received) unlogged_ += '\t';
  (unlogged_ += trimmed) += '\n';
  // In the view's own encoding, so that a batch goes in with one call and no conversion.
  const size_t begin = pendingText_.size();
  pendingText_ += received ? "\n\t" : "\n";
  AppendUtf8OrLatin1AsUtf8(trimmed, pendingText_);
  pendingLengths_.push_back(pendingText_.size() - begin);
  if (pendingLengths_.size() > static_cast<size_t>(kKeptLines)) {
    pendingStart_ += pendingLengths_.front();
    pendingLengths_.pop_front();
    // The dropped text is cut off once it is as long as the rest: each byte is moved at most once.
    if (pendingStart_ >= pendingText_.size() - pendingStart_) {
      pendingText_.erase(0, pendingStart_);
      pendingStart_ = 0;
    }
  }
  if (!showTimer_.IsRunning()) showTimer_.StartOnce(kShowIntervalMs);
}

void wxConsoleDialog::LogPendingLines() {
  if (unlogged_.empty()) return;
  unlogged_.pop_back();
  if (auto log = GetLogger("Console").lock()) log->info("{}", unlogged_);
  unlogged_.clear();
}

void wxConsoleDialog::ShowPendingLines() {
  LogPendingLines();
  if (pendingLengths_.empty() || !IsShown()) return;
  const int caret = m_logView->GetCurrentPos();
  const bool follow = caret == m_logView->GetTextLength();
  const int lines = static_cast<int>(pendingLengths_.size());

  m_logView->SetReadOnly(false);
  // The first line stays empty: every line is written behind its own line break. The lines that
  // the batch pushes out go first, in one piece, so that the view never holds more than its kept
  // lines and what is dropped is never laid out.
  int styled = m_logView->GetEndStyled();
  const int excess = m_logView->GetLineCount() - 1 + lines - kKeptLines;
  if (excess >= m_logView->GetLineCount() - 1) {
    m_logView->ClearAll();
    styled = 0;
  } else if (excess > 0) {
    const int from = m_logView->PositionFromLine(1);
    const int length = m_logView->PositionFromLine(excess + 1) - from;
    m_logView->DeleteRange(from, length);
    styled = std::max(from, styled - length);
  }
  m_logView->AppendTextRaw(pendingText_.data() + pendingStart_, static_cast<int>(pendingText_.size() - pendingStart_));
  m_logView->SetReadOnly(true);
  // The buffer keeps its room for the next batch.
  pendingText_.clear();
  pendingStart_ = 0;
  pendingLengths_.clear();

  // Lexing is most of what a batch costs. The lines that stay keep their styles (a cut at the
  // front would otherwise have all of them lexed again), and of a flood that the view follows
  // only the end it shows is lexed now: the lines it scrolls past are replaced within moments
  // while the flood lasts, and are lexed with the first batch after it.
  if (follow && lines > kLexedLines) {
    styled = std::max(styled, m_logView->PositionFromLine(m_logView->GetLineCount() - kLexedLines));
    unlexed_ = true;
  } else if (unlexed_) {
    styled = 0;
    unlexed_ = false;
  }
  m_logView->StartStyling(styled);

  // Anchor and caret to the new end, the view scrolled to them: one move, one styling of the end.
  if (follow) m_logView->GotoPos(m_logView->GetTextLength());
}

void wxConsoleDialog::SendCommand() {
  const std::shared_ptr<ICNCController>& controller = app_->GetController();
  const std::optional<std::string> realtime = RealtimeCommand(
      m_commandEntry->GetValue(), controller ? controller->GetRealtimeCommands() : RealtimeCommands::None());
  MachineState state;
  app_->GetMachineState(state);
  // A job's lines may keep a machine that reports Idle busy: a line typed now would wait behind all
  // of them.
  const bool jobRuns = IsJobRunning(static_cast<int>(state.State)) || (controller && controller->IsRunningToolpath());
  if (state.Connected && jobRuns && !realtime) {
    wxMessageBox(L"\"" + m_commandEntry->GetValue() +
                     L"\" was not sent: a job is running, and it would wait until the job's end. Only the machine's "
                     L"real-time commands (one character, such as ! or ~) can be sent now.",
                 "Feedwell", wxOK | wxICON_WARNING, this);
    return;
  }
  // The controller sends a real-time byte at once, ahead of the job's queued lines.
  app_->SendCommand(realtime ? *realtime : StripControlCharacters(m_commandEntry->GetValue().utf8_string()));
  m_commandEntry->Clear();
}

void wxConsoleDialog::OnCommandEnter(wxCommandEvent&) { SendCommand(); }

void wxConsoleDialog::OnSend(wxCommandEvent&) { SendCommand(); }
