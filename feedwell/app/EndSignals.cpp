/*
 * Turns the end signals into either an immediate exit or a wake-up of the event loop, chosen by
 * the stage the main thread last entered. While Running, the handler stores the signal's number
 * and writes to a pipe, which Take empties before it hands the number over. Install comes first,
 * since it sets the thread and pipe the handler uses.
 */
#include "feedwell/app/EndSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "feedwell/core/ipc/AbruptEndRemoval.h"

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

std::atomic<EndSignals::Stage> stage{EndSignals::Stage::NothingMade};
std::atomic<int> lastSignal{0};
pid_t mainThread = 0;
int wake[2] = {-1, -1};

static_assert(std::atomic<EndSignals::Stage>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "used inside the signal handler");

sigset_t EndSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kEndSignals) sigaddset(&set, signal);
  return set;
}

// Every call here is async-signal-safe.
void OnEndSignal(int signal) {
  const int savedErrno = errno;
  switch (stage.load()) {
    case EndSignals::Stage::Running:
      // Stored before the write, so a loop woken by the byte finds the number.
      lastSignal.store(signal);
      // A full pipe is readable already.
      (void)!::write(wake[1], "", 1);
      break;
    case EndSignals::Stage::NothingMade:
    case EndSignals::Stage::Making:
      if (static_cast<pid_t>(::syscall(SYS_gettid)) != mainThread) {
        ::syscall(SYS_tgkill, ::getpid(), mainThread, signal);
        // The main thread's handler reads the stage afresh: a signal passed on during Making may
        // find Running and only wake the loop.
        break;
      }
      if (stage.load() == EndSignals::Stage::Making) AbruptEndRemoval::Remove();
      ::_exit(0);
    case EndSignals::Stage::Ending:
      break;
  }
  errno = savedErrno;
}

}  // namespace

void EndSignals::Install() {
  mainThread = static_cast<pid_t>(::syscall(SYS_gettid));
  if (::pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) wake[0] = wake[1] = -1;
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  // One end signal at a time; interrupted calls go on.
  action.sa_mask = EndSignalSet();
  action.sa_flags = SA_RESTART;
  for (const int signal : kEndSignals) ::sigaction(signal, &action, nullptr);
}

void EndSignals::Enter(Stage next) { stage.store(next); }

int EndSignals::WakeDescriptor() { return wake[0]; }

int EndSignals::Take() {
  char drained[64];
  // The pipe is non-blocking, so read fails once it is empty and ends the loop.
  while (::read(wake[0], drained, sizeof drained) > 0) {
  }
  return lastSignal.exchange(0);
}

EndSignals::HeldBack::HeldBack() {
  const sigset_t set = EndSignalSet();
  ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

// Restoring the earlier mask, not unblocking, keeps signals held when one HeldBack lives inside
// another.
EndSignals::HeldBack::~HeldBack() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
