#pragma once
// The console: every line sent to and received from the machine, and one command entry.
//
// Lines come one by one from the controller, thousands a second while a job streams; the view
// takes them in batches a few times a second (and only while it is shown), and the "Console"
// log takes each batch as one entry, so that the event loop stays free for "ABORT!" and the
// console's own entry.

#include <deque>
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
  // Logs and shows the queued lines now; the timer does it kShowIntervalMs after the first of them.
  void ShowPendingLines();
  void SendCommand();

  // The view keeps this many lines; older ones are dropped so that it never grows without bound.
  static constexpr int kKeptLines = 5000;
  static constexpr int kShowIntervalMs = 200;

 protected:
  void OnCommandEnter(wxCommandEvent& event) override;
  void OnSend(wxCommandEvent& event) override;

 private:
  FeedwellApp* app_;
  // Each line with the line break (and, received, the tab) it is shown behind; at most kKeptLines.
  std::deque<std::string> pending_;
  // Every line since the last log entry, each as the log has it and ended by a line feed.
  std::string unlogged_;
  wxTimer showTimer_;
};
