#pragma once
// The dialog program's application: it sets up logging below the product's folder and the crash
// handlers, keeps the event loop alive with a hidden frame, and queues the one dialog run, which
// writes the reply and ends the process.

#include <wx/app.h>

class App : public wxApp {
 public:
  bool OnInit() override;
  int OnExit() override;

 private:
  // Never returns: the process ends once the reply is on standard output.
  [[noreturn]] void OnStartDialog();
};
