#pragma once
// Feedwell's application object: brings the program up in a fixed order and takes it down again.

#include <memory>

#include <wx/app.h>

class FeedwellApp;
class InstanceLock;
class SharedObjectRemover;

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
  // One instance for each set of interprocess objects.
  std::unique_ptr<InstanceLock> InstanceChecker;
};
