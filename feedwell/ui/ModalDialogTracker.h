#pragma once
// The modal dialogs open now, so that an end of the program that asks nothing can close them
// first: the main window must not go while a dialog's own event loop runs over it. Once told to
// end them, it also answers every modal dialog that is about to open with Cancel, unshown.

#include <functional>
#include <vector>

#include <wx/modalhook.h>

class ModalDialogTracker : public wxModalDialogHook {
 public:
  ModalDialogTracker();
  ~ModalDialogTracker() override;

  ModalDialogTracker(const ModalDialogTracker&) = delete;
  ModalDialogTracker& operator=(const ModalDialogTracker&) = delete;

  // Each open dialog ends as its Cancel button (or its close box) ends it, once its loop runs on;
  // then is called once none is open: at once when none is, else as the last one ends, from
  // inside its ShowModal (so then should only queue its work). Asking again instead, by a queued
  // call that queues itself anew, would spin for good in the loop that handles queued calls when
  // a dialog was opened from one of them over another dialog: the loops below never run on.
  void EndAll(std::function<void()> then);
  // Ends a modal dialog that is open as its Cancel button (or its close box) ends it.
  static void Cancel(wxDialog* dialog);

 protected:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog* dialog) override;

 private:
  std::vector<wxDialog*> open_;
  bool refusing_ = false;
  std::function<void()> then_;
};
