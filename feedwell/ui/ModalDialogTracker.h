#pragma once
// The modal dialogs open now, so that an end of the program that asks nothing can close them
// first: the main window must not go while a dialog's own event loop runs over it. Once told to
// end them, it also answers every modal dialog that is about to open with Cancel, unshown.

#include <vector>

#include <wx/modalhook.h>

class ModalDialogTracker : public wxModalDialogHook {
 public:
  ModalDialogTracker();
  ~ModalDialogTracker() override;

  ModalDialogTracker(const ModalDialogTracker&) = delete;
  ModalDialogTracker& operator=(const ModalDialogTracker&) = delete;

  bool AnyOpen() const { return !open_.empty(); }
  // Each open dialog ends as its Cancel button (or its close box) ends it, once its loop runs on.
  void EndAllAndRefuse();

 protected:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog* dialog) override;

 private:
  std::vector<wxDialog*> open_;
  bool refusing_ = false;
};
