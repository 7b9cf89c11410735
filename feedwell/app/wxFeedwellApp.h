#pragma once
// Feedwell's application object: brings the program up in a fixed order and takes it down again.

#include <memory>

#include <wx/app.h>

class FeedwellApp;
class SharedObjectRemover;
class wxSingleInstanceChecker;

class wxFeedwellApp : public wxApp {
 public:
  wxFeedwellApp();
  ~wxFeedwellApp() override;

  bool OnInit() override;
  int OnExit() override;

 private:
  std::unique_ptr<SharedObjectRemover> QueueRemover;
  std::unique_ptr<SharedObjectRemover> StateRemover;
  std::unique_ptr<FeedwellApp> Core;
  std::unique_ptr<wxSingleInstanceChecker> InstanceChecker;
};
