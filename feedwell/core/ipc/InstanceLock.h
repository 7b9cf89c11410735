#pragma once
// One Feedwell for each set of interprocess objects, user and computer: a lock on a file named
// after the objects (FEEDWELL_IPC_SUFFIX included) and the computer, held for the whole run. The
// file lives in a folder of the user's own home, the one the user database gives, so that no part
// of the environment moves it ($HOME, $XDG_RUNTIME_DIR, a remote login, a scheduled task or
// sudo -u), and no other user can make, replace or hold it: the objects' own names are shared with
// every user of the computer, who could take them first. The lock goes with the process however
// it ends.

#include <string>

class InstanceLock {
 public:
  enum class Outcome {
    Taken,
    // Another process of this user holds the lock of these objects.
    HeldByAnotherInstance,
    // The lock's folder or file cannot be made, or is not this user's (a user without a home of
    // its own, or a folder there that another user owns): no instance of this user can hold the
    // lock then. Logged.
    Unavailable,
  };

  InstanceLock();
  // Releases the lock and removes its file.
  ~InstanceLock();

  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  Outcome Result() const { return outcome_; }

  // The lock file for the present object names, user and computer; empty when the user database
  // gives the user no home.
  static std::string Path();

 private:
  // Takes the lock on its file in the open folder, making the file when it is missing.
  void TakeIn(int folder);

  const std::string path_;
  Outcome outcome_ = Outcome::Unavailable;
  int file_ = -1;
};
