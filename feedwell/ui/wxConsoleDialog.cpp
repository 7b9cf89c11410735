#include "feedwell/ui/wxConsoleDialog.h"

#include <algorithm>
#include <string_view>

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
  // Thousands of lines a second while a job streams, each in the window's poll: a line only goes
  // into the text of the next log entry, and the batch takes the view's share of it.
  if (received) unlogged_ += '\t';
  (unlogged_ += TrimLine(line)) += '\n';
  ++unloggedLines_;
  if (!showTimer_.IsRunning()) showTimer_.StartOnce(kShowIntervalMs);
}

void wxConsoleDialog::TakeLinesForView() {
  // Of more lines than the view keeps, only the last kKeptLines: the start of the line behind the
  // kKeptLines+1-th line break from the end.
  size_t begin = 0;
  if (unloggedLines_ > static_cast<size_t>(kKeptLines)) {
    size_t end = unlogged_.size() - 1;
    for (int breaks = 0; breaks < kKeptLines; ++breaks) end = unlogged_.rfind('\n', end - 1);
    begin = end + 1;
  }
  const std::string_view taken(unlogged_.data() + begin, unlogged_.size() - 1 - begin);
  // In the view's own encoding, every line behind its own line break, so that a batch goes in with
  // one call and no conversion. Lines in plain ASCII (all but a few) are that already.
  pendingText_ += '\n';
  if (std::all_of(taken.begin(), taken.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    pendingText_ += taken;
  } else {
    for (size_t from = 0;;) {
      const size_t to = taken.find('\n', from);
      AppendUtf8OrLatin1AsUtf8(taken.substr(from, to == std::string_view::npos ? to : to - from), pendingText_);
      if (to == std::string_view::npos) break;
      pendingText_ += '\n';
      from = to + 1;
    }
  }
  pendingLines_ += std::min(unloggedLines_, static_cast<size_t>(kKeptLines));
  // What a hidden console gathered over several batches: again only the last kKeptLines lines. The
  // dropped text is cut off once it is as long as the rest: each byte is moved at most once.
  for (; pendingLines_ > static_cast<size_t>(kKeptLines); --pendingLines_) {
    pendingStart_ = pendingText_.find('\n', pendingStart_ + 1);
  }
  if (pendingStart_ >= pendingText_.size() - pendingStart_) {
    pendingText_.erase(0, pendingStart_);
    pendingStart_ = 0;
  }
}

void wxConsoleDialog::LogPendingLines() {
  if (unlogged_.empty()) return;
  TakeLinesForView();
  unlogged_.pop_back();
  if (auto log = GetLogger("Console").lock()) log->info("{}", unlogged_);
  unlogged_.clear();
  unloggedLines_ = 0;
}

void wxConsoleDialog::ShowPendingLines() {
  LogPendingLines();
  if (pendingLines_ == 0 || !IsShown()) return;
  const int caret = m_logView->GetCurrentPos();
  const bool follow = caret == m_logView->GetTextLength();
  const int lines = static_cast<int>(pendingLines_);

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
  pendingLines_ = 0;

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
