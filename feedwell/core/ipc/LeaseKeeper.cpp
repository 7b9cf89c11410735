#include "feedwell/core/ipc/LeaseKeeper.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <exception>
#include <future>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "feedwell/core/ipc/HoldWatch.h"
#include "feedwell/core/ipc/NamedObjectFile.h"
#include "feedwell/core/ipc/ObjectOpeners.h"
#include "feedwell/core/ipc/RecoverableObject.h"
#include "feedwell/core/logging/Logging.h"

namespace {

using Clock = std::chrono::steady_clock;

// The signal by which Linux tells the holder that another open breaks its lease.
constexpr int kLeaseBreak = SIGURG;
// How long an open waits at the most for a look that a thread of this process holds up.
constexpr auto kHeldUpAtMost = std::chrono::milliseconds(100);
// Between two looks that such a thread held up.
constexpr int kLookAgainMs = 1;
// Between two tries for a lease when no close is told.
constexpr int kTryAgainMs = 100;

std::atomic<int> wakeDescriptor{-1};
struct sigaction previousBreakAction {};

void Wake(int descriptor) noexcept {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(descriptor, &one, sizeof one);
}

// Only wakes the keeper, which asks each lease whether it breaks; a handler that was there before
// is called too.
void OnLeaseBreak(int signal, siginfo_t* info, void* context) {
  const int saved = errno;
  Wake(wakeDescriptor.load(std::memory_order_relaxed));
  errno = saved;
  if ((previousBreakAction.sa_flags & SA_SIGINFO) != 0) {
    if (previousBreakAction.sa_sigaction != nullptr) previousBreakAction.sa_sigaction(signal, info, context);
  } else if (previousBreakAction.sa_handler != SIG_DFL && previousBreakAction.sa_handler != SIG_IGN) {
    previousBreakAction.sa_handler(signal);
  }
}

void Drain(int descriptor) {
  char buffer[4096];
  while (::read(descriptor, buffer, sizeof buffer) > 0) {
  }
}

// Logs, once in the process's life, why Feedwell cannot tell whether other processes hold the
// words of its objects.
void NoteHoldersUnknown(const std::string& why) {
  static std::atomic<bool> told{false};
  if (told.exchange(true)) return;
  if (auto log = GetLogger("Interprocess").lock()) {
    log->warn("Feedwell cannot tell whether other programs hold the locks of its message queue and shared machine "
              "state ({}): a lock that stays taken is waited for as for a live holder",
              why);
  }
}

std::string KernelRelease() {
  utsname names{};
  return ::uname(&names) == 0 ? std::string(names.release) : std::string("unknown");
}

// A file in /dev/shm that no other process knows of, for WhyNoLease.
std::string WhyNoLeaseOnSharedMemory() {
  const std::string path = NamedObjectPath(PrivateObjectName("feedwell_lease_probe"));
  const int probe = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  // What cannot be looked at here is told by the objects' own leases.
  if (probe < 0) return {};
  std::string why = WhyNoLease(probe);
  ::unlink(path.c_str());
  ::close(probe);
  return why;
}

}  // namespace

std::string WhyNoLease(int descriptor) {
  if (::fcntl(descriptor, F_SETLEASE, F_WRLCK) == 0) {
    ::fcntl(descriptor, F_SETLEASE, F_UNLCK);
    return {};
  }
  const int error = errno;
  if (error == EAGAIN) {
    return "Linux " + KernelRelease() +
           " refuses a lease on a file in /dev/shm even to the only program that has it open, as Linux does before "
           "5.3";
  }
  return "no lease on them: " + std::system_category().message(error);
}

struct LeaseKeeper::Entry {
  std::weak_ptr<RecoverableObject> object;
  LeaseKeeper::Look look;
  LeaseKeeper::PutRightGone gone;
  // The inotify watch of the object's file; -1: none.
  int watch = -1;
  // Held while the entry is tended, used alone, or told of an open or a close; what follows is
  // the keeper's thread's but for leased, and for the lease that Alone takes.
  std::mutex turn;
  bool leased = false;
  // The opens of the object by other processes since it was last alone, as inotify tells them; -1
  // when they are not known.
  int othersOpen = 0;
  // A process closed the object since its holds were last watched, or may have unseen.
  bool closed = false;
  HoldWatch holds;
  // A look was held up by a thread of this process: it is made again soon.
  bool lookAgain = false;
  // Since when an open waits for such a look.
  std::optional<Clock::time_point> heldUpSince;
};

LeaseKeeper& LeaseKeeper::OfThisProcess() {
  // Never destroyed: the thread runs until the process ends.
  static LeaseKeeper* keeper = new LeaseKeeper;
  return *keeper;
}

LeaseKeeper::LeaseKeeper()
    : wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      closes_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      noLease_(WhyNoLeaseOnSharedMemory()) {
  if (!noLease_.empty()) NoteHoldersUnknown(noLease_);
  wakeDescriptor.store(wake_, std::memory_order_relaxed);
  struct sigaction action {};
  action.sa_sigaction = OnLeaseBreak;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  ::sigaction(kLeaseBreak, &action, &previousBreakAction);
  // Before this goes on, the thread has folders of its own (working folder, root, umask), which the
  // thread that started it would share otherwise, and could then not go into another mount
  // namespace, or back; and it takes the signal of a lease that breaks, whatever the signals that
  // the thread that started it blocks (it would get none where every thread blocks it).
  std::promise<void> started;
  std::future<void> hasStarted = started.get_future();
  std::thread([this, &started] {
    ::unshare(CLONE_FS);
    sigset_t leaseBreak;
    sigemptyset(&leaseBreak);
    sigaddset(&leaseBreak, kLeaseBreak);
    ::pthread_sigmask(SIG_UNBLOCK, &leaseBreak, nullptr);
    started.set_value();
    Run();
  }).detach();
  hasStarted.wait();
}

void LeaseKeeper::Keep(const std::shared_ptr<RecoverableObject>& object, Look look, PutRightGone gone,
                       bool pastKnown) {
  auto entry = std::make_shared<Entry>();
  entry->object = object;
  entry->look = std::move(look);
  entry->gone = std::move(gone);
  if (closes_ >= 0) {
    const std::string open = "/proc/self/fd/" + std::to_string(object->Descriptor());
    entry->watch = ::inotify_add_watch(closes_, open.c_str(), IN_OPEN | IN_CLOSE);
  }
  // Without inotify no close is told: any may have gone untold.
  entry->othersOpen = pastKnown && entry->watch >= 0 ? 0 : -1;
  entry->closed = !pastKnown || entry->watch < 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(std::move(entry));
  }
  LookSoon();
}

void LeaseKeeper::LookSoon() {
  if (!lookAsked_.exchange(true)) Wake(wake_);
}

bool LeaseKeeper::WhileAlone(const RecoverableObject& object, const std::function<void()>& what) {
  return Alone(object, false, what);
}

bool LeaseKeeper::AloneNow(const RecoverableObject& object, const std::function<void()>& what) {
  return Alone(object, true, what);
}

bool LeaseKeeper::Alone(const RecoverableObject& object, bool take, const std::function<void()>& what) {
  const std::shared_ptr<Entry> entry = Find(object);
  if (!entry) return false;
  std::lock_guard<std::mutex> turn(entry->turn);
  if (!entry->leased) {
    if (!take || !TakeLease(object.Descriptor())) return false;
    entry->leased = true;
    entry->othersOpen = entry->watch >= 0 ? 0 : -1;
    entry->holds.End();
    // The keeper's look under the new lease is still to come: an open that breaks it waits for
    // that look.
    entry->lookAgain = true;
    LookSoon();
  }
  if (::fcntl(object.Descriptor(), F_GETLEASE) != F_WRLCK) {
    // Breaking: the keeper lets it go.
    LookSoon();
    return false;
  }
  what();
  return true;
}

std::shared_ptr<LeaseKeeper::Entry> LeaseKeeper::Find(const RecoverableObject& object) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const std::shared_ptr<Entry>& entry : entries_) {
    if (entry->object.lock().get() == &object) return entry;
  }
  return nullptr;
}

void LeaseKeeper::Run() {
  for (;;) {
    // Nothing that a look throws (its note of what it put right, with no memory left) ends the
    // thread, and with it the process: the objects are tended again a moment later.
    int due = kLookAgainMs;
    try {
      due = TendAll();
    } catch (const std::exception& error) {
      if (auto log = GetLogger("Interprocess").lock()) log->error("A look at a shared object failed: {}", error.what());
    }
    pollfd waits[2] = {{wake_, POLLIN, 0}, {closes_, POLLIN, 0}};
    ::poll(waits, closes_ >= 0 ? 2 : 1, due);
    Drain(wake_);
    if (closes_ >= 0) ReadOpensAndCloses();
  }
}

void LeaseKeeper::ReadOpensAndCloses() {
  std::vector<std::shared_ptr<Entry>> entries;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    entries = entries_;
  }
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(closes_, buffer, sizeof buffer);
    if (got <= 0) return;
    for (const char* at = buffer; at < buffer + got;) {
      const auto* const event = reinterpret_cast<const inotify_event*>(at);
      at += sizeof(inotify_event) + event->len;
      // Lost events may have told of any open or close.
      const bool lost = (event->mask & IN_Q_OVERFLOW) != 0;
      for (const std::shared_ptr<Entry>& entry : entries) {
        if (!lost && entry->watch != event->wd) continue;
        std::lock_guard<std::mutex> turn(entry->turn);
        if (lost) {
          entry->othersOpen = -1;
          entry->closed = true;
        } else if ((event->mask & IN_OPEN) != 0) {
          if (entry->othersOpen >= 0) ++entry->othersOpen;
        } else if ((event->mask & IN_CLOSE) != 0) {
          // A close of an open made before the lease was last taken is told after it, too.
          if (entry->othersOpen > 0) --entry->othersOpen;
          entry->closed = true;
        }
      }
    }
  }
}

int LeaseKeeper::TendAll() {
  const bool asked = lookAsked_.exchange(false);
  std::vector<std::shared_ptr<Entry>> entries;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto at = entries_.begin(); at != entries_.end();) {
      if ((*at)->object.expired()) {
        if ((*at)->watch >= 0) ::inotify_rm_watch(closes_, (*at)->watch);
        at = entries_.erase(at);
      } else {
        ++at;
      }
    }
    entries = entries_;
  }
  int due = -1;
  for (const std::shared_ptr<Entry>& entry : entries) {
    // The object may go with this hold, on this thread.
    const std::shared_ptr<RecoverableObject> object = entry->object.lock();
    if (!object) continue;
    const int next = Tend(*entry, *object, asked);
    if (next >= 0 && (due < 0 || next < due)) due = next;
  }
  return due;
}

int LeaseKeeper::Tend(Entry& entry, RecoverableObject& object, bool asked) {
  std::lock_guard<std::mutex> turn(entry.turn);
  if (!entry.leased) {
    if (!TakeLease(object.Descriptor())) return WatchHolds(entry, object);
    entry.leased = true;
    entry.othersOpen = entry.watch >= 0 ? 0 : -1;
    entry.closed = entry.watch < 0;
    entry.holds.End();
    return LookAt(entry, object, false);
  }
  const bool breaking = ::fcntl(object.Descriptor(), F_GETLEASE) != F_WRLCK;
  if (!breaking && !entry.lookAgain && !asked) return -1;
  return LookAt(entry, object, breaking);
}

int LeaseKeeper::WatchHolds(Entry& entry, RecoverableObject& object) {
  const int idle = entry.watch < 0 ? kTryAgainMs : -1;
  HoldWords now;
  // Cut short: its next use makes it anew.
  if (!object.SeeHolds(now)) return idle;
  const bool closed = entry.closed;
  entry.closed = entry.watch < 0;
  const HoldWatch::Outcome outcome = entry.holds.Look(
      now, closed, entry.othersOpen,
      [&object] { return SeeOpeners(object.Descriptor(), object.MappedAt(), object.MappedSize()); }, Clock::now());
  if (!outcome.gone.empty()) entry.gone(object, outcome.seen, outcome.gone);
  if (outcome.dueMs < 0) return idle;
  return idle < 0 ? outcome.dueMs : std::min(idle, outcome.dueMs);
}

int LeaseKeeper::LookAt(Entry& entry, RecoverableObject& object, bool breaking) {
  // Once a look has gone through under this lease, no other process has come near the object: the
  // open that breaks the lease need not wait for another (nor for a copy of this process's own).
  if (!breaking || entry.lookAgain) {
    // A look that throws has not gone through.
    entry.lookAgain = true;
    entry.lookAgain = !entry.look(object);
  }
  if (!breaking) return entry.lookAgain ? kLookAgainMs : -1;
  if (entry.lookAgain) {
    const auto now = Clock::now();
    if (!entry.heldUpSince) entry.heldUpSince = now;
    if (now - *entry.heldUpSince < kHeldUpAtMost) return kLookAgainMs;
  }
  entry.heldUpSince.reset();
  ::fcntl(object.Descriptor(), F_SETLEASE, F_UNLCK);
  entry.leased = false;
  return entry.watch < 0 ? kTryAgainMs : -1;
}

bool LeaseKeeper::TakeLease(int descriptor) {
  if (!noLease_.empty()) return false;
  // Letting a lease go sets the file's signal back to SIGIO.
  if (::fcntl(descriptor, F_SETSIG, kLeaseBreak) == 0 && ::fcntl(descriptor, F_SETLEASE, F_WRLCK) == 0) return true;
  const int error = errno;
  if (error != EAGAIN) NoteHoldersUnknown("no lease on them: " + std::system_category().message(error));
  return false;
}
