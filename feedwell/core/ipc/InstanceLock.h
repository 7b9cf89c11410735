#pragma once
// One Feedwell for each set of interprocess objects (FEEDWELL_IPC_SUFFIX included) and user of the
// computer, whatever the environment it is started in and whatever the state of the disk. Two
// locks, held for the whole run, keep a second start out:
// - a unix socket in the abstract namespace, bound under a name made of the user's id and the
//   objects' names. It needs nothing on any disk, and goes with the process however it ends. The
//   namespace has no owners, so another user could bind the name first: a bound name is taken for
//   this user's running Feedwell only when the socket's peer credentials say so.
// - a file in a folder of the user's own home, the one the user database gives (no part of the
//   environment moves it: $HOME, $XDG_RUNTIME_DIR, a remote login, a scheduled task, sudo -u),
//   named after the objects and the computer (a home shared by several computers holds one for
//   each), and locked. It also keeps out a start that does not see the socket (another network
//   namespace), and holds when another user took the socket's name. It is used only in a folder
//   that no one else may write to; no folder's mode is ever changed.
// A start runs when it holds at least one of the two and neither is held by another Feedwell of
// the user's; when it can hold neither, it does not run, and says why: never two at once.

#include <string>

class InstanceLock {
 public:
  enum class Outcome {
    Taken,
    // Another process of this user holds the lock of these objects.
    HeldByAnotherInstance,
    // Neither lock can be taken (WhyUnavailable says why); logged.
    Unavailable,
  };

  InstanceLock();
  // Releases the locks and removes the file.
  ~InstanceLock();

  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  Outcome Result() const { return outcome_; }
  // Why neither lock could be taken, for the user; empty unless Unavailable.
  const std::string& WhyUnavailable() const { return whyUnavailable_; }
  // The lock's file while this process holds it; empty when it holds only the socket.
  std::string HeldFile() const { return file_ >= 0 ? path_ : std::string(); }

  // The lock file for the present object names, user and computer; empty when the user database
  // gives the user no home.
  static std::string Path();
  // The socket's name in the abstract namespace for the present object names and user, without
  // its leading zero byte.
  static std::string SocketName();

 private:
  // What became of one of the two locks.
  enum class Part { Taken, HeldByAnotherInstance, Unavailable };

  Part TakeSocket(std::string& why);
  Part TakeFile(std::string& why);
  // Takes the lock on its file in the open folder, making the file when it is missing.
  Part TakeIn(int folder, std::string& why);

  const std::string path_;
  Outcome outcome_ = Outcome::Unavailable;
  std::string whyUnavailable_;
  int socket_ = -1;
  int file_ = -1;
};
