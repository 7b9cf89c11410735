#pragma once
// The console: every line sent to and received from the machine, and one command entry.
//
// Lines come one by one from the controller, thousands a second while a job streams; the view
// takes them in batches a few times a second (and only while it is shown), and the "Console"
// log takes each batch as one entry, so that the event loop stays free for "ABORT!" and the
// console's own entry.

#include <cstddef>
#include <string>

#include <wx/timer.h>

#include "feedwell/ui/ConsoleDialog.h"

class FeedwellApp;

class wxConsoleDialog : public ConsoleDialog {
 public:
  wxConsoleDialog(wxWindow* parent, FeedwellApp* app);

  void OnLineReceived(const std::string& line);
  void OnLineSent(const std::string& line);
  // Queues the line for the view and the log.
  void AppendLine(const std::string& line, bool received);
  // Logs and shows the queued lines now; the timer has it done kShowIntervalMs after the first of them.
  void ShowPendingLines();
  void SendCommand();

  // The view keeps this many lines; older ones are dropped so that it never grows without bound.
  static constexpr int kKeptLines = 5000;
  // Counted from the first line after a batch, so about twice a second while lines stream. Not a
  // multiple of the poll's 100 ms: the lines come in a poll, and the batch is shown between two
  // polls rather than on top of one. Each batch costs a paint of the whole view while it follows
  // a stream, which the event loop cannot split.
  static constexpr int kShowIntervalMs = 450;
  // Of a batch larger than this, while the view follows the end, only the last this many lines
  // are lexed at once (more than a screen holds); the rest with the next smaller batch.
  static constexpr int kLexedLines = 200;

 protected:
  void OnCommandEnter(wxCommandEvent& event) override;
  void OnSend(wxCommandEvent& event) override;

 private:
  // Writes the lines queued since the last entry to the "Console" log as one entry, after the
  // view's share of them has been taken.
  void LogPendingLines();
  // Adds the last of the lines queued for the log (at most kKeptLines) to those waiting for the view.
  void TakeLinesForView();

  FeedwellApp* app_;
  // Every line since the last log entry, each as the log has it and ended by a line feed, and their
  // number.
  std::string unlogged_;
  size_t unloggedLines_ = 0;
  // The lines waiting to be shown, oldest first, each behind its line break (and, received, the
  // tab): the text of pendingText_ from pendingStart_, pendingLines_ of them (at most kKeptLines).
  // One buffer, so that a line costs no allocation of its own.
  std::string pendingText_;
  size_t pendingStart_ = 0;
  size_t pendingLines_ = 0;
  // Lines of the view that a flood left unlexed (see kLexedLines).
  bool unlexed_ = false;
  wxTimer showTimer_;
};
