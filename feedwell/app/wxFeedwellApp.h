#pragma once
// Feedwell's application object: brings the program up in a fixed order and takes it down again.

#include <memory>

#include <wx/app.h>

class FeedwellApp;
class InstanceLock;
class ModalDialogTracker;
class ReadableSource;
class SharedObjectRemover;

class wxFeedwellApp : public wxApp {
 public:
  wxFeedwellApp();
  ~wxFeedwellApp() override;

  bool OnInit() override;
  int OnExit() override;

 private:
  // The job that the command line names: its file alone, named by its path, or a job's name and
  // its file, after which further arguments are ignored.
  void LoadCommandLineJob();
  // SIGTERM, SIGINT and SIGHUP (a logout, Ctrl-C) end the running program as closing its window
  // does, without the question; called from the event loop (EndSignals).
  static void OnEndSignal(int signal);
  // Closes the main window; called once no modal dialog runs over it.
  void CloseMainWindow();

  std::unique_ptr<SharedObjectRemover> QueueRemover;
  std::unique_ptr<SharedObjectRemover> StateRemover;
  std::unique_ptr<FeedwellApp> Core;
  // One instance for each set of interprocess objects.
  std::unique_ptr<InstanceLock> InstanceChecker;
  std::unique_ptr<ModalDialogTracker> Dialogs;
  std::unique_ptr<ReadableSource> EndSignalSource;
};
