#pragma once
// The console: every line sent to and received from the machine, and one command entry.

#include <string>

#include "feedwell/ui/ConsoleDialog.h"

class FeedwellApp;

class wxConsoleDialog : public ConsoleDialog {
 public:
  wxConsoleDialog(wxWindow* parent, FeedwellApp* app);

  void OnLineReceived(const std::string& line);
  void OnLineSent(const std::string& line);
  void AppendLine(const std::string& line, bool received);
  void SendCommand();

  // The view keeps this many lines; older ones are dropped so that it never grows without bound.
  static constexpr int kKeptLines = 5000;

 protected:
  void OnCommandEnter(wxCommandEvent& event) override;
  void OnSend(wxCommandEvent& event) override;

 private:
  FeedwellApp* app_;
};
