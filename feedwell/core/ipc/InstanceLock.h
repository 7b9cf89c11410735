#pragma once
// One Feedwell for each set of interprocess objects and user: a lock on a file named after the
// objects (with the user's id), held for the whole run. It depends on the objects' names alone
// (FEEDWELL_IPC_SUFFIX included), not on the home folder or any other part of the environment, so
// two starts that would use the same objects always meet. The lock goes with the process however
// it ends.
//
// The file lives in $XDG_RUNTIME_DIR, where no other user can make it, when that folder is this
// user's and no one else may write to it; else beside the objects in /dev/shm, where every user
// may make files: there it is made only when it does not exist, and a file left by this user's
// killed run is taken as it is, but one that another user made is not used (the user is told,
// InterprocessNotices).

#include <string>

class InstanceLock {
 public:
  enum class Outcome {
    Taken,
    // Another process of this user holds the lock of these objects.
    HeldByAnotherInstance,
    // The lock file cannot be made or is not this user's alone (another user made it, which the
    // user is told): no instance of this user can hold the lock then. Logged.
    Unavailable,
  };

  InstanceLock();
  // Releases the lock and removes its file.
  ~InstanceLock();

  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  Outcome Result() const { return outcome_; }

  // The lock file for the present object names and user.
  static std::string Path();

 private:
  static std::string Name();
  void ReportHeldByAnotherUser() const;

  const std::string path_;
  Outcome outcome_ = Outcome::Unavailable;
  int file_ = -1;
};
