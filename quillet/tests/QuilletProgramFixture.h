#pragma once
// The quillet program as a parent runs it: a request written to its standard input through a
// pipe, the reply read from its standard output through another, and its dialog on the test's
// private X server, driven through the X server's input with xdotool.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quillet/protocol/DialogOptions.h"
#include "quillet/protocol/DialogReply.h"
#include "testing/ChildProcess.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TemporaryFolder.h"

class QuilletProgram : public ::testing::Test {
 protected:
  QuilletProgram();
  ~QuilletProgram() override;

  // Starts the program with the bytes on its standard input; the pipe stays open, as a parent
  // may keep it, until CloseInput or Finish.
  void Start(const std::string& requestBytes);
  // The request as the parent's writer puts it.
  void Start(const DialogOptions& request);
  // Start, then the program's dialog (its title is the request's), activated; empty when none came.
  std::string StartDialog(const DialogOptions& request);
  void CloseInput();
  // Closes the reading end of the reply pipe before the program writes.
  void CloseOutput();
  // Waits for the exit and collects standard output; the exit status, -1 when the program runs on.
  int Finish();
  // The reply in the output, read for the request's multiSelect.
  DialogReply Reply(bool multiSelect) const;

  // The id of the shown window with exactly this title, once it is there; empty when none came.
  std::string WaitForWindow(const std::string& title) const;
  std::string ActiveWindow() const;
  bool Activate(const std::string& window) const;
  bool Type(const std::string& text) const;
  bool Key(const std::string& keys) const;
  // Presses the keys until the condition holds, since a dialog may let a key go by while it is
  // still loading a folder. False when it never held.
  bool PressUntil(const std::string& keys, const std::function<bool()>& condition) const;
  bool Exited();
  void Signal(int signal) { child_->Signal(signal); }
  // The dialog has handed the input to another window, a question box for example.
  std::function<bool()> LeftWindow(const std::string& window) const;

  // The program's log lines, read from its Logs folder.
  std::vector<std::string> LogLines() const;
  bool Logged(const std::string& level, const std::string& message) const;
  std::string LogsFolder() const;

  std::string Home() const { return home_.Native(); }
  TemporaryFolder& HomeFolder() { return home_; }

  std::string output_;

 private:
  TemporaryFolder home_;
  ScopedEnvironment environment_;
  std::unique_ptr<ChildProcess> child_;
  int inputFd_ = -1;
  int outputFd_ = -1;
  int pid_ = -1;
};

// A request for a dialog with this title in the folder.
DialogOptions Request(DialogMode mode, const std::string& title, const std::string& folder);
std::wstring Wide(const std::string& utf8);
