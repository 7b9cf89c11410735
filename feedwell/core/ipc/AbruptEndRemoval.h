#pragma once
// What the process has made of its interprocess objects, removed from inside a signal handler
// when the program must end before it could take them down in order: the queue's and the state's
// names while they are this user's, every object that this process built or keeps under a
// private name of its own, and the instance lock's file (last, so that a start that takes the
// lock finds no names left). Arm prepares the names; Remove calls only async-signal-safe
// functions. Nothing is removed until Arm is called.

#include <string>

class AbruptEndRemoval {
 public:
  // lockPath: the instance lock's file, empty when this process holds no lock.
  static void Arm(const std::string& lockPath);
  static void Remove() noexcept;
};
