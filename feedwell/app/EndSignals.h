#pragma once
// The end signals, SIGTERM, SIGINT and SIGHUP (a logout, Ctrl-C, a service manager), from the
// first line of main to the last; each ends the program with status 0, as the stage it reaches
// allows:
// - NothingMade (the start, before the instance lock is taken): the program ends at once;
// - Making (the start, once the lock is taken): what the start has made of the interprocess
//   objects and the lock's file is removed (AbruptEndRemoval), then the program ends at once.
//   No job runs yet and nothing of the settings is lost;
// - Running (the event loop): WakeDescriptor becomes readable, and the loop ends the program as
//   closing its window does;
// - Ending: the program is ending already; the signal changes nothing.
// Both at-once ends run on the main thread, which a signal to another thread is passed on to,
// so that the start never goes on making something meanwhile.

#include <signal.h>

class EndSignals {
 public:
  enum class Stage { NothingMade, Making, Running, Ending };

  // Installs the handlers; the first line of main.
  static void Install();
  // Moves the program on to the stage; called by the main thread.
  static void Enter(Stage stage);

  // Readable once a signal came while Running.
  static int WakeDescriptor();
  // The last signal that came while Running, 0 when none came since the last call; empties the
  // descriptor.
  static int Take();

  // Holds the end signals back on the calling (main) thread while it lives, for a step that must
  // not be cut short in the middle: what it makes is either not made yet or known to the stage
  // it enters when the signal is let through.
  class HeldBack {
   public:
    HeldBack();
    ~HeldBack();
    HeldBack(const HeldBack&) = delete;
    HeldBack& operator=(const HeldBack&) = delete;

   private:
    sigset_t previous_;
  };
};
