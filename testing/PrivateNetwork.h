#pragma once
// A network of its own, with its loopback interface up, for the calling thread and the processes
// that it starts from then on (a network namespace of their own): a program started in it may
// listen on its fixed port whatever else on the computer uses that port. Needs root
// (CanStartAsOtherUsers).

#include "testing/ThreadNamespace.h"

class PrivateNetwork {
 public:
  // Throws std::runtime_error when the network cannot be made.
  PrivateNetwork();

 private:
  ThreadNamespace network_;
};
