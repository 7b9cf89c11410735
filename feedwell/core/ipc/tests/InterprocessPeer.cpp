// The second process of the interprocess tests: it uses the queue and the shared machine state
// through the same functions as Feedwell, from outside the test process.
//   send <file>            sends the file's bytes as one message (waits while the queue is full)
//   receive <file>         takes one message into the file; exit status 1 when there was none
//   read-state <file>      writes the 352 bytes of the published machine state into the file
//   publish-series <n>     publishes n states, state k having every number field set to k
//   hold-lock <file> [release]   takes the state's lock exclusively, creates the file, then
//                          sleeps; with a release file, lets the lock go once that file exists
//   hold-shared-lock <file> [release]  the same with the lock taken shared
//   wait-for-lock <file>   creates the file, then waits at the state's lock for a shared hold
//   hold-queue-lock <file> [release]  takes the message queue's own lock, creates the file, then
//                          sleeps; with a release file, lets the lock go once that file exists
//   library-send <file>    sends the file's bytes through the library's own queue, as the main
//                          program does (waits while the queue is full)
//   library-send-every <file> <n> <ms> [report]  opens the library's queue once, as a host that keeps
//                          it open does, and sends the file's bytes and " k" for k from 1 to n, the
//                          milliseconds apart (each send waits while the queue is full); appends to
//                          the report file, for each send once it returns, when it began and ended
//                          (nanoseconds of the steady clock, which every process shares)
//   library-send-loop <id> <report>  opens the library's queue once and sends, until it is ended,
//                          message k (from 1) of its id: "L<id>.<k>|<length>|" and bytes that
//                          follow from k, of lengths up to 4 MiB, a millisecond apart; appends k
//                          to the report file once its send returns (Whole tells such a message)
//   library-send-stopped <size> <readable>  sends the size of bytes through the library's own queue
//                          from a buffer whose bytes past the readable ones fault; at the fault it
//                          makes the rest of them readable and stops itself (SIGSTOP), so that it
//                          stands still inside the send, holding the queue's lock; once continued,
//                          the send ends: its message holds "s" up to the readable bytes, then "u"
//   library-send-at <file> <ready> <go>  opens the library's queue, creates the ready file, and once
//                          the go file exists sends the file's bytes and ends at once
//   library-timed-send-on <file> <go>  once the go file exists, opens the library's queue and sends
//                          the file's bytes with the library's timed_send (60 s for room), as a host
//                          that opens the queue for each job does; exit status 3 when it timed out
//   library-read-state-every <file>  opens the state once and reads it through the library's own
//                          lock every 20 ms, writing the series number of each read into the file,
//                          until it is ended
//   library-read-series <file> <n>  takes the state's lock shared and lets it go, n times, through
//                          the library's own operations (which wait at its gates); writes into the
//                          file how many times it found the lock held
//   write-queue-field <field> <n> [<field> <n> ...]  under the queue's lock, sets each field: length
//                          (of the oldest waiting message), read-index, waiting (the number of
//                          waiting messages), message-size, blocked-senders, blocked-receivers, lock
//                          (the lock's own word), and of the senders' and the receivers' conditions
//                          senders-entry, senders-command, senders-waiters, receivers-entry, ...; or
//                          moves one pointer by n bytes: index-entry (the oldest waiting message's),
//                          index (the header's pointer to the index)
//   scribble-queue <seconds>  under the queue's lock, writes random values into its header's fields
//                          (its lock and its conditions' words too), its index and its message
//                          headers, one at a time, about a thousand a second (into each queue made
//                          anew too)
//   write-state-lock <word> <n> [<word> <n> ...]  sets words of the state's lock: control, spin-lock,
//                          first-entry, first-command, first-waiters, second-entry, ...
//   scribble-state-lock <seconds>  writes random values into the words of the state's lock, one at a
//                          time, about a thousand a second, whoever holds it (into each object made
//                          anew too)
//   make-state-anew <n>    removes the state's name, makes the object anew and publishes state n
//   make-objects <mode>    makes both objects itself with the permissions (octal), as another
//                          program would: a queue of 2 messages of 64 bytes, and state 9
//   resize <queue|state> <n>  cuts the object's file to n bytes (or makes it longer)
//   remove-names           removes both names, as another program of the same user could
//   replace-queue <n>      puts a queue of 2 messages of n bytes in the message queue's place
//   toggle-sizes <seconds>  cuts both objects' files to 0 bytes and gives them their size again,
//                          by name (so also the objects made anew), as fast as it can
//   rename-over <queue|state> <seconds> [pause]  renames a file of its own over the object's name,
//                          again and again, as fast as it can or pausing the milliseconds after each;
//                          the last one stays under the name
//   fault-outside-guard <handler|default>  with its own SIGBUS handler (which ends it with exit
//                          status 7) or the default one, faults once inside a fault guard and then outside
//   hold-instance <file>  takes the instance lock, writes the outcome into the file (taken,
//                          held, unavailable), then sleeps while it holds it
//   squat-socket <file> <name>  binds and listens on the name in the abstract namespace, as
//                          another user's program could, creates the file, then sleeps
//   start-up <file>        what Feedwell does at start-up (removes the state's name, keeps or makes
//                          the queue, makes the state), then a message and a state through them; writes
//                          into the file
//                          what the two creations answered and the notices for the user
//   own-while-held <queue|state> <folder> <seconds>  as Feedwell: makes both objects, sends
//                          "kept" (queue) or publishes state 1 (state), creates <folder>/owned; once
//                          <folder>/held exists, uses the object every 100 ms for the seconds (takes a
//                          message, or publishes state 2), then creates <folder>/release and uses it
//                          until that works (10 s at most); writes into <folder>/report how many uses
//                          worked while it was held, and what the last use took
//   library-send-torn <size>  sends the size of bytes through the library's own queue from a buffer
//                          whose pages past the first fault: the send ends the process inside its
//                          copy, as a host that dies while it writes its message
//   library-receive-torn   takes a message through the library's own queue into a buffer whose pages
//                          past the first fault: the receive ends the process inside its copy
//   keep-open <path> <map|descriptor> <file> [release]  opens the file at the path for reading and
//                          writing, and maps it and closes the descriptor, or keeps the descriptor
//                          alone; creates the file, then sleeps (until the release file exists)
//   open-after <path> <file>  creates <file>.asking, opens the path, then creates the file
//   make-queue-blocking <signal> <file> [release]  blocks the signal (its number), makes the queue as
//                          Feedwell does, creates the file, then sleeps (until the release file exists)
//   undumpable <command> ...  runs the command having made itself undumpable (its /proc files are
//                          then closed to processes without CAP_SYS_PTRACE)
//   leader-ends <command> ...  runs the command on a second thread while the first thread ends (the
//                          process's /proc maps then read empty)

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/interprocess/ipc/message_queue.hpp>
#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/permissions.hpp>
#include <boost/interprocess/shared_memory_object.hpp>

#include "feedwell/core/ipc/InstanceLock.h"
#include "feedwell/core/ipc/InterprocessNames.h"
#include "feedwell/core/ipc/InterprocessNotices.h"
#include "feedwell/core/ipc/MachineStateMemory.h"
#include "feedwell/core/ipc/MappingFaultGuard.h"
#include "feedwell/core/ipc/MessageQueue.h"
#include "feedwell/core/ipc/QueueLayout.h"
#include "feedwell/core/ipc/SharedObjectRemover.h"
#include "feedwell/core/ipc/tests/LockViews.h"
#include "feedwell/core/ipc/tests/LoopMessage.h"
#include "feedwell/core/ipc/tests/StateSeries.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream stream(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

void Announce(const std::string& readyFile) { std::ofstream(readyFile) << "ready"; }

// Sleeps for good without a release file, else until it exists.
void AwaitRelease(const std::string& releaseFile) {
  if (releaseFile.empty()) {
    for (;;) ::pause();
  }
  while (!std::ifstream(releaseFile)) ::usleep(5000);
}

int HoldLock(const std::string& readyFile, const std::string& releaseFile, bool shared) {
  StateLockView view;
  shared ? view.Lock().lock_sharable() : view.Lock().lock();
  Announce(readyFile);
  AwaitRelease(releaseFile);
  shared ? view.Lock().unlock_sharable() : view.Lock().unlock();
  return 0;
}

int WaitForLock(const std::string& readyFile) {
  StateLockView view;
  Announce(readyFile);
  view.Lock().lock_sharable();
  view.Lock().unlock_sharable();
  return 0;
}

int HoldQueueLock(const std::string& readyFile, const std::string& releaseFile) {
  QueueHeaderView view;
  view.Get().m_mutex.lock();
  Announce(readyFile);
  AwaitRelease(releaseFile);
  view.Get().m_mutex.unlock();
  return 0;
}

int LibrarySend(const std::string& file) {
  boost::interprocess::message_queue queue(boost::interprocess::open_only, MessageQueueName().c_str());
  const std::string text = ReadAll(file);
  queue.send(text.data(), text.size(), 0);
  return 0;
}

long long SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int LibrarySendEvery(const std::string& file, const std::string& count, const std::string& milliseconds,
                     const std::string& reportFile) {
  boost::interprocess::message_queue queue(boost::interprocess::open_only, MessageQueueName().c_str());
  const std::string text = ReadAll(file);
  for (int k = 1; k <= std::stoi(count); ++k) {
    if (k > 1) std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(milliseconds)));
    const std::string message = text + " " + std::to_string(k);
    const long long began = SteadyNanoseconds();
    queue.send(message.data(), message.size(), 0);
    if (!reportFile.empty()) {
      std::ofstream(reportFile, std::ios::app) << began << ' ' << SteadyNanoseconds() << '\n' << std::flush;
    }
  }
  return 0;
}

int LibrarySendLoop(const std::string& id, const std::string& reportFile) {
  boost::interprocess::message_queue queue(boost::interprocess::open_only, MessageQueueName().c_str());
  std::mt19937 random(static_cast<std::mt19937::result_type>(::getpid()));
  for (long k = 1;; ++k) {
    const std::string message = LoopMessage(id, k, random() % kLoopBodyAtMost);
    queue.send(message.data(), message.size(), 0);
    std::ofstream(reportFile, std::ios::app) << k << '\n' << std::flush;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The buffer of library-send-stopped, which its fault handler makes readable.
int stoppedFile = -1;
char* stoppedBuffer = nullptr;
std::size_t stoppedSize = 0;
std::size_t stoppedReadable = 0;

void StopInTheSend(int) {
  // Whole pages: the buffer's file grows back to its size, and its bytes past the readable ones are
  // written as they were meant to be.
  if (::ftruncate(stoppedFile, static_cast<off_t>(stoppedSize)) != 0) ::_exit(5);
  std::memset(stoppedBuffer + stoppedReadable, 'u', stoppedSize - stoppedReadable);
  ::raise(SIGSTOP);
}

int LibrarySendStopped(const std::string& size, const std::string& readable) {
  boost::interprocess::message_queue queue(boost::interprocess::open_only, MessageQueueName().c_str());
  stoppedSize = std::stoul(size);
  stoppedReadable = std::stoul(readable);
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  stoppedFile = ::memfd_create("stopped", MFD_CLOEXEC);
  if (stoppedFile < 0 || stoppedReadable % page != 0 || stoppedReadable >= stoppedSize ||
      ::ftruncate(stoppedFile, static_cast<off_t>(stoppedSize)) != 0) {
    return 1;
  }
  void* const buffer = ::mmap(nullptr, stoppedSize, PROT_READ | PROT_WRITE, MAP_SHARED, stoppedFile, 0);
  if (buffer == MAP_FAILED) return 1;
  stoppedBuffer = static_cast<char*>(buffer);
  std::memset(stoppedBuffer, 's', stoppedReadable);
  if (::ftruncate(stoppedFile, static_cast<off_t>(stoppedReadable)) != 0) return 1;
  struct sigaction action {};
  action.sa_handler = StopInTheSend;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGBUS, &action, nullptr);
  queue.send(stoppedBuffer, stoppedSize, 0);
  return 0;
}

int LibrarySendAt(const std::string& file, const std::string& readyFile, const std::string& goFile) {
  boost::interprocess::message_queue queue(boost::interprocess::open_only, MessageQueueName().c_str());
  const std::string text = ReadAll(file);
  Announce(readyFile);
  while (!std::ifstream(goFile)) ::usleep(500);
  queue.send(text.data(), text.size(), 0);
  return 0;
}

int LibraryTimedSendOn(const std::string& file, const std::string& goFile) {
  const std::string text = ReadAll(file);
  while (!std::ifstream(goFile)) ::usleep(500);
  boost::interprocess::message_queue queue(boost::interprocess::open_only, MessageQueueName().c_str());
  const boost::posix_time::ptime until =
      boost::posix_time::microsec_clock::universal_time() + boost::posix_time::seconds(60);
  return queue.timed_send(text.data(), text.size(), 0, until) ? 0 : 3;
}

int LibraryReadStateEvery(const std::string& file) {
  StateLockView view;
  const std::string written = file + ".new";
  for (;;) {
    MachineState state;
    view.Lock().lock_sharable();
    std::memcpy(static_cast<void*>(&state), static_cast<char*>(view.Address()) + 32, sizeof state);
    view.Lock().unlock_sharable();
    std::ofstream(written) << SeriesNumber(state);
    std::rename(written.c_str(), file.c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// A word of the mapping, whatever its type there.
template <typename Word>
void Overwrite(void* at, Word value) {
  std::memcpy(at, &value, sizeof value);
}

template <typename Word>
Word Peek(const void* at) {
  Word value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// A word of the queue's header that write-queue-field sets: where, and how wide.
struct HeaderWord {
  void* at = nullptr;
  std::size_t size = 0;
};

HeaderWord HeaderWordNamed(QueueHeaderView::Header& header, const std::string& field) {
  if (field == "read-index") return {&header.m_cur_first_msg, sizeof header.m_cur_first_msg};
  if (field == "waiting") return {&header.m_cur_num_msg, sizeof header.m_cur_num_msg};
  if (field == "message-size") return {const_cast<std::size_t*>(&header.m_max_msg_size), sizeof header.m_max_msg_size};
  if (field == "blocked-senders") return {&header.m_blocked_senders, sizeof header.m_blocked_senders};
  if (field == "blocked-receivers") return {&header.m_blocked_receivers, sizeof header.m_blocked_receivers};
  // Written while this process holds it: its unlock then frees a lock written 1, and leaves any
  // other value.
  if (field == "lock") return {&header.m_mutex, sizeof(std::uint32_t)};
  const char* const conditionWords[] = {"-entry", "-command", "-waiters"};
  for (int word = 0; word < 3; ++word) {
    if (field == std::string("senders") + conditionWords[word]) {
      return {&QueueHeaderView::Word(header.m_cond_send, word), sizeof(std::uint32_t)};
    }
    if (field == std::string("receivers") + conditionWords[word]) {
      return {&QueueHeaderView::Word(header.m_cond_recv, word), sizeof(std::uint32_t)};
    }
  }
  return {};
}

// Under the queue's lock, sets each field to its value (or moves each pointer by it).
int WriteQueueFields(const std::vector<std::string>& fieldsAndValues) {
  QueueHeaderView view;
  QueueHeaderView::Header& header = view.Get();
  header.m_mutex.lock();
  int status = fieldsAndValues.size() % 2 == 0 ? 0 : 2;
  for (std::size_t i = 0; i + 1 < fieldsAndValues.size(); i += 2) {
    const std::string& field = fieldsAndValues[i];
    const std::uint64_t value = std::stoull(fieldsAndValues[i + 1]);
    const std::size_t oldest =
        (header.m_cur_first_msg + header.m_cur_num_msg + header.m_max_num_msg - 1) % header.m_max_num_msg;
    void* const entry = &header.mp_index[oldest];
    const HeaderWord word = HeaderWordNamed(header, field);
    if (field == "length") {
      header.top_msg().len = value;
    } else if (field == "index-entry") {
      Overwrite(entry, Peek<std::uint64_t>(entry) + value);
    } else if (field == "index") {
      Overwrite(&header.mp_index, Peek<std::uint64_t>(&header.mp_index) + value);
    } else if (word.size == sizeof(std::uint64_t)) {
      Overwrite<std::uint64_t>(word.at, value);
    } else if (word.size == sizeof(std::uint32_t)) {
      Overwrite(word.at, static_cast<std::uint32_t>(value));
    } else {
      status = 2;
    }
  }
  header.m_mutex.unlock();
  return status;
}

// A value that a field of the given bound could be given: any, one near the bound, or one within
// twice it.
std::uint64_t RandomValue(std::mt19937_64& random, std::uint64_t bound) {
  switch (random() % 3) {
    case 0:
      return random();
    case 1:
      return bound - 1 + random() % 3;
    default:
      return random() % (2 * bound + 1);
  }
}

// One random write into a word of the queue: one of the header's fields (its lock and its
// conditions' words too), an entry of the index or a message header, of any slot.
void ScribbleOnce(QueueHeaderView& view, const QueueLayout& layout, std::mt19937_64& random) {
  QueueHeaderView::Header& header = view.Get();
  const boost::posix_time::ptime deadline =
      boost::posix_time::microsec_clock::universal_time() + boost::posix_time::milliseconds(100);
  if (!header.m_mutex.timed_lock(deadline)) return;
  const std::size_t slot = random() % layout.MaxMessages;
  char* const message = view.Base() + layout.SlotOffset(slot);
  // Pointers are moved by a few bytes, a few slots or anywhere.
  const std::uint64_t offsetChange =
      random() % 2 == 0 ? random() : (random() % (4 * layout.Stride / 8)) * 8 - 2 * layout.Stride;
  void* const entry = view.Base() + layout.Index + slot * sizeof(QueueLayout::MessagePointer);
  switch (random() % 17) {
    case 0:
      Overwrite(&header.mp_index, Peek<std::uint64_t>(&header.mp_index) + offsetChange);
      break;
    case 1:
      Overwrite(const_cast<std::size_t*>(&header.m_max_num_msg), RandomValue(random, layout.MaxMessages));
      break;
    case 2:
      Overwrite(const_cast<std::size_t*>(&header.m_max_msg_size), RandomValue(random, layout.MaxMessageSize));
      break;
    case 3:
      header.m_cur_num_msg = RandomValue(random, layout.MaxMessages);
      break;
    case 4:
      header.m_cur_first_msg = RandomValue(random, layout.MaxMessages);
      break;
    case 5:
      header.m_blocked_senders = RandomValue(random, 2);
      break;
    case 6:
      header.m_blocked_receivers = RandomValue(random, 2);
      break;
    case 7:
      Overwrite(entry, Peek<std::uint64_t>(entry) + offsetChange);
      break;
    case 8:
      Overwrite(message, RandomValue(random, layout.MaxMessageSize));
      break;
    case 9:
      Overwrite(message + offsetof(QueueLayout::MessageHeader, priority), static_cast<std::uint32_t>(random()));
      break;
    case 10:
      // Held by this process as it is written: the unlock below frees it when it was written 1.
      Overwrite(&header.m_mutex, static_cast<std::uint32_t>(RandomValue(random, 2)));
      break;
    default: {
      // A word of a condition: entry lock (0 or 1 in a healthy one), command (0 to 2), number of
      // waiters.
      const int word = static_cast<int>(random() % 3);
      auto& condition = random() % 2 == 0 ? header.m_cond_send : header.m_cond_recv;
      QueueHeaderView::Word(condition, word).store(static_cast<std::uint32_t>(RandomValue(random, word == 1 ? 3 : 2)));
      break;
    }
  }
  header.m_mutex.unlock();
}

int ScribbleQueue(const std::string& seconds) {
  const QueueLayout layout(kQueueMessageSize, kQueueMaxMessages);
  std::mt19937_64 random(std::random_device{}());
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::stoi(seconds));
  while (std::chrono::steady_clock::now() < end) {
    try {
      // The queue under the name now: the one made anew after a write, too.
      QueueHeaderView view;
      if (view.Size() >= layout.Size) ScribbleOnce(view, layout, random);
    } catch (const boost::interprocess::interprocess_exception&) {
      // The name leads to nothing while the queue is made anew.
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return 0;
}

// The words of the state's lock by the names of write-state-lock, in the lock's order.
constexpr const char* kStateLockWords[] = {"control",       "spin-lock",      "first-entry",  "first-command",
                                           "first-waiters", "second-entry", "second-command", "second-waiters"};

int WriteStateLock(const std::vector<std::string>& wordsAndValues) {
  StateLockView view;
  for (std::size_t i = 0; i + 1 < wordsAndValues.size(); i += 2) {
    const auto* const found = std::find(std::begin(kStateLockWords), std::end(kStateLockWords), wordsAndValues[i]);
    if (found == std::end(kStateLockWords)) return 2;
    view.Word(static_cast<int>(found - std::begin(kStateLockWords)))
        .store(static_cast<std::uint32_t>(std::stoull(wordsAndValues[i + 1])));
  }
  return wordsAndValues.size() % 2 == 0 ? 0 : 2;
}

// Writes random values into the words of the state's lock, one at a time, about a thousand a
// second, whoever holds it (into each object made anew too).
int ScribbleStateLock(const std::string& seconds) {
  std::mt19937_64 random(std::random_device{}());
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::stoi(seconds));
  while (std::chrono::steady_clock::now() < end) {
    try {
      StateLockView view;
      const int word = static_cast<int>(random() % std::size(kStateLockWords));
      // The bounds of a healthy lock's words: a control word of a few holders, a spin lock's 0 or
      // 1, a command's 0 to 2, a few waiters.
      const std::uint64_t bounds[] = {8, 2, 2, 3, 2, 2, 3, 2};
      if (view.Size() >= kMachineStateMemorySize) {
        view.Word(word).store(static_cast<std::uint32_t>(RandomValue(random, bounds[word])));
      }
    } catch (const boost::interprocess::interprocess_exception&) {
      // The name leads to nothing for a moment while the object is made anew.
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return 0;
}

// Takes the state's lock shared and lets it go, the times given, through the library's own
// (untimed) operations, as the main program reads the state; writes into the file how many times
// it found the lock held, and so waited at its gate.
int LibraryReadSeries(const std::string& reportFile, const std::string& times) {
  StateLockView view;
  int waited = 0;
  for (int i = std::stoi(times); i > 0; --i) {
    if (!view.Lock().try_lock_sharable()) {
      ++waited;
      view.Lock().lock_sharable();
    }
    view.Lock().unlock_sharable();
  }
  std::ofstream(reportFile) << waited;
  return 0;
}

int MakeObjects(const std::string& octalMode) {
  namespace ipc = boost::interprocess;
  ipc::permissions permissions;
  permissions.set_permissions(std::stoi(octalMode, nullptr, 8));
  ipc::message_queue queue(ipc::create_only, MessageQueueName().c_str(), 2, 64, permissions);
  ipc::shared_memory_object memory(ipc::create_only, MachineStateMemoryName().c_str(), ipc::read_write, permissions);
  memory.truncate(kMachineStateMemorySize);
  ipc::mapped_region region(memory, ipc::read_write);
  std::memset(region.get_address(), 0, kMachineStateMemorySize);
  const MachineState state = SeriesState(9);
  std::memcpy(static_cast<char*>(region.get_address()) + 32, &state, sizeof state);
  return 0;
}

int Resize(const std::string& which, const std::string& size) {
  const std::string name = which == "queue" ? MessageQueueName() : MachineStateMemoryName();
  return ::truncate(("/dev/shm/" + name).c_str(), std::stoll(size)) == 0 ? 0 : 1;
}

int ReplaceQueue(const std::string& messageSize) {
  namespace ipc = boost::interprocess;
  ipc::shared_memory_object::remove(MessageQueueName().c_str());
  ipc::permissions permissions;
  permissions.set_permissions(0600);
  ipc::message_queue queue(ipc::create_only, MessageQueueName().c_str(), 2, std::stoul(messageSize), permissions);
  return 0;
}

int ToggleSizes(const std::string& seconds) {
  const std::string paths[] = {"/dev/shm/" + MessageQueueName(), "/dev/shm/" + MachineStateMemoryName()};
  off_t sizes[2] = {};
  for (int i = 0; i < 2; ++i) {
    struct stat status {};
    if (::stat(paths[i].c_str(), &status) != 0) return 1;
    sizes[i] = status.st_size;
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::stoi(seconds));
  while (std::chrono::steady_clock::now() < end) {
    // Between the two, the name may lead to nothing for a moment, while the object is made anew.
    for (const std::string& path : paths) ::truncate(path.c_str(), 0);
    for (int i = 0; i < 2; ++i) ::truncate(paths[i].c_str(), sizes[i]);
  }
  return 0;
}

// Renames a file over the object's name for the seconds, pausing the milliseconds after each.
int RenameOver(const std::string& which, const std::string& seconds, const std::string& pause) {
  const std::string path = "/dev/shm/" + (which == "queue" ? MessageQueueName() : MachineStateMemoryName());
  const std::string own = path + ".renamed-over";
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::stoi(seconds));
  for (bool first = true; std::chrono::steady_clock::now() < end; first = false) {
    if (!first) std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(pause)));
    const int file = ::open(own.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0) return 1;
    const bool written = ::write(file, "not an object", 13) == 13;
    ::close(file);
    if (!written || ::rename(own.c_str(), path.c_str()) != 0) return 1;
  }
  return 0;
}

void EndWithSeven(int) { ::_exit(7); }

int FaultOutsideGuard(const std::string& handler) {
  // A sanitizer's own handler would be there otherwise.
  ::signal(SIGBUS, handler == "handler" ? EndWithSeven : SIG_DFL);
  namespace ipc = boost::interprocess;
  const std::string name = MachineStateMemoryName() + ".fault";
  ipc::shared_memory_object memory(ipc::create_only, name.c_str(), ipc::read_write);
  ipc::shared_memory_object::remove(name.c_str());
  memory.truncate(4096);
  ipc::mapped_region region(memory, ipc::read_write);
  memory.truncate(0);
  volatile char* byte = static_cast<char*>(region.get_address());
  if (MappingFaultGuard::Run([&]() noexcept { *byte = 1; })) return 1;
  *byte = 1;
  return 2;
}

int HoldInstance(const std::string& reportFile) {
  const InstanceLock lock;
  const char* const outcomes[] = {"taken", "held", "unavailable"};
  std::ofstream(reportFile) << outcomes[static_cast<int>(lock.Result())];
  if (lock.Result() != InstanceLock::Outcome::Taken) return 1;
  for (;;) ::pause();
}

int SquatSocket(const std::string& readyFile, const std::string& name) {
  const int bound = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (bound < 0 || name.size() + 1 > sizeof address.sun_path) return 1;
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  if (::bind(bound, reinterpret_cast<const sockaddr*>(&address), length) != 0 || ::listen(bound, 4) != 0) return 1;
  Announce(readyFile);
  for (;;) ::pause();
}

int StartUp(const std::string& reportFile) {
  RemoveSharedObject(MachineStateMemoryName());
  std::ofstream report(reportFile);
  report << "queue " << KeepOrCreateMessageQueue() << "\nstate " << CreateMachineStateMemory() << "\n";
  std::string received;
  MachineState state;
  const bool works = SendQueueMessage("DATA\nname\nG0") && ReceiveQueueMessage(received) &&
                     received == "DATA\nname\nG0" && PublishMachineState(SeriesState(5)) && ReadMachineState(state) &&
                     SeriesNumber(state) == 5;
  report << "works " << works << "\n";
  for (const std::string& notice : TakeInterprocessNotices()) report << notice << "\n";
  return 0;
}

int Run(int argc, char** argv);

int OwnWhileHeld(const std::string& object, const std::string& folder, const std::string& seconds) {
  const bool queue = object == "queue";
  if (!CreateMessageQueue() || !CreateMachineStateMemory()) return 1;
  if (!(queue ? SendQueueMessage("kept") : PublishMachineState(SeriesState(1)))) return 1;
  std::string taken;
  const auto use = [&] { return queue ? ReceiveQueueMessage(taken) : PublishMachineState(SeriesState(2)); };
  Announce(folder + "/owned");
  AwaitRelease(folder + "/held");
  int whileHeld = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::stoi(seconds));
  while (std::chrono::steady_clock::now() < end) {
    whileHeld += use() ? 1 : 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  Announce(folder + "/release");
  bool after = false;
  for (int tries = 0; tries < 100 && !after; ++tries) {
    after = use();
    if (!after) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::ofstream(folder + "/report") << "held " << whileHeld << "\nafter " << (after ? (queue ? taken : "published") : "")
                                    << "\n";
  return 0;
}

int MakeQueueBlocking(const std::string& signal, const std::string& readyFile, const std::string& releaseFile) {
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, std::stoi(signal));
  if (::pthread_sigmask(SIG_BLOCK, &blocked, nullptr) != 0 || !CreateMessageQueue()) return 1;
  Announce(readyFile);
  AwaitRelease(releaseFile);
  return 0;
}

int KeepOpen(const std::string& path, const std::string& how, const std::string& readyFile,
             const std::string& releaseFile) {
  const int file = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (file < 0) return 1;
  if (how == "map") {
    if (::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0) == MAP_FAILED) return 1;
    ::close(file);
  }
  Announce(readyFile);
  AwaitRelease(releaseFile);
  return 0;
}

int OpenAfter(const std::string& path, const std::string& doneFile) {
  Announce(doneFile + ".asking");
  const int file = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (file < 0) return 1;
  Announce(doneFile);
  return 0;
}

// A buffer of the size whose pages past the first fault (SIGBUS) when they are touched; the fault
// ends the process as it does by default (a sanitizer's handler would be there otherwise).
char* FaultingBuffer(std::size_t size) {
  ::signal(SIGBUS, SIG_DFL);
  const int file = ::memfd_create("faulting", MFD_CLOEXEC);
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  if (file < 0 || ::ftruncate(file, static_cast<off_t>(size)) != 0) return nullptr;
  void* const buffer = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
  if (buffer == MAP_FAILED || ::ftruncate(file, static_cast<off_t>(page)) != 0) return nullptr;
  return static_cast<char*>(buffer);
}

int LibrarySendTorn(const std::string& size) {
  boost::interprocess::message_queue queue(boost::interprocess::open_only, MessageQueueName().c_str());
  const std::size_t bytes = std::stoul(size);
  char* const buffer = FaultingBuffer(bytes);
  if (buffer == nullptr) return 1;
  std::memset(buffer, 't', static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)));
  queue.send(buffer, bytes, 0);
  return 2;
}

int LibraryReceiveTorn() {
  boost::interprocess::message_queue queue(boost::interprocess::open_only, MessageQueueName().c_str());
  char* const buffer = FaultingBuffer(queue.get_max_msg_size());
  if (buffer == nullptr) return 1;
  boost::interprocess::message_queue::size_type length = 0;
  unsigned int priority = 0;
  queue.receive(buffer, queue.get_max_msg_size(), length, priority);
  return 2;
}

// The rest of the command line, run on a thread of its own; the first thread ends.
int LeaderEnds(int argc, char** argv) {
  std::thread([argc, argv] { std::exit(Run(argc, argv)); }).detach();
  ::pthread_exit(nullptr);
}

int Run(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  const std::string argument = argc > 2 ? argv[2] : "";
  if (command == "send") return SendQueueMessage(ReadAll(argument)) ? 0 : 1;
  if (command == "receive") {
    std::string message;
    if (!ReceiveQueueMessage(message)) return 1;
    std::ofstream(argument, std::ios::binary) << message;
    return 0;
  }
  if (command == "read-state") {
    MachineState state;
    if (!ReadMachineState(state)) return 1;
    std::ofstream(argument, std::ios::binary).write(reinterpret_cast<const char*>(&state), sizeof state);
    return 0;
  }
  if (command == "publish-series") {
    const int count = std::stoi(argument);
    int failures = 0;
    for (int k = 1; k <= count; ++k) failures += PublishMachineState(SeriesState(k)) ? 0 : 1;
    return failures == 0 ? 0 : 1;
  }
  if (command == "hold-lock") return HoldLock(argument, argc > 3 ? argv[3] : "", false);
  if (command == "hold-shared-lock") return HoldLock(argument, argc > 3 ? argv[3] : "", true);
  if (command == "wait-for-lock") return WaitForLock(argument);
  if (command == "hold-queue-lock") return HoldQueueLock(argument, argc > 3 ? argv[3] : "");
  if (command == "library-send") return LibrarySend(argument);
  if (command == "library-send-every") {
    return LibrarySendEvery(argument, argc > 3 ? argv[3] : "1", argc > 4 ? argv[4] : "0", argc > 5 ? argv[5] : "");
  }
  if (command == "library-send-loop") return LibrarySendLoop(argument, argc > 3 ? argv[3] : "");
  if (command == "library-send-stopped") return LibrarySendStopped(argument, argc > 3 ? argv[3] : "0");
  if (command == "library-send-at") return LibrarySendAt(argument, argc > 3 ? argv[3] : "", argc > 4 ? argv[4] : "");
  if (command == "library-timed-send-on") return LibraryTimedSendOn(argument, argc > 3 ? argv[3] : "");
  if (command == "library-read-state-every") return LibraryReadStateEvery(argument);
  if (command == "write-queue-field") return WriteQueueFields(std::vector<std::string>(argv + 2, argv + argc));
  if (command == "scribble-queue") return ScribbleQueue(argument);
  if (command == "write-state-lock") return WriteStateLock(std::vector<std::string>(argv + 2, argv + argc));
  if (command == "scribble-state-lock") return ScribbleStateLock(argument);
  if (command == "library-read-series") return LibraryReadSeries(argument, argc > 3 ? argv[3] : "1");
  if (command == "make-state-anew") {
    RemoveSharedObject(MachineStateMemoryName());
    return CreateMachineStateMemory() && PublishMachineState(SeriesState(std::stoi(argument))) ? 0 : 1;
  }
  if (command == "make-objects") return MakeObjects(argument);
  if (command == "start-up") return StartUp(argument);
  if (command == "hold-instance") return HoldInstance(argument);
  if (command == "squat-socket") return SquatSocket(argument, argc > 3 ? argv[3] : "");
  if (command == "toggle-sizes") return ToggleSizes(argument);
  if (command == "rename-over") return RenameOver(argument, argc > 3 ? argv[3] : "1", argc > 4 ? argv[4] : "0");
  if (command == "fault-outside-guard") return FaultOutsideGuard(argument);
  if (command == "resize") return Resize(argument, argc > 3 ? argv[3] : "0");
  if (command == "remove-names") {
    boost::interprocess::shared_memory_object::remove(MessageQueueName().c_str());
    boost::interprocess::shared_memory_object::remove(MachineStateMemoryName().c_str());
    return 0;
  }
  if (command == "replace-queue") return ReplaceQueue(argument);
  if (command == "own-while-held") return OwnWhileHeld(argument, argc > 3 ? argv[3] : "", argc > 4 ? argv[4] : "1");
  if (command == "keep-open") {
    return KeepOpen(argument, argc > 3 ? argv[3] : "", argc > 4 ? argv[4] : "", argc > 5 ? argv[5] : "");
  }
  if (command == "open-after") return OpenAfter(argument, argc > 3 ? argv[3] : "");
  if (command == "make-queue-blocking") {
    return MakeQueueBlocking(argument, argc > 3 ? argv[3] : "", argc > 4 ? argv[4] : "");
  }
  if (command == "library-send-torn") return LibrarySendTorn(argument);
  if (command == "library-receive-torn") return LibraryReceiveTorn();
  if (command == "undumpable") {
    if (::prctl(PR_SET_DUMPABLE, 0) != 0) return 1;
    return Run(argc - 1, argv + 1);
  }
  if (command == "leader-ends") return LeaderEnds(argc - 1, argv + 1);
  std::cerr << "usage: " << argv[0]
            << " send|receive|read-state|publish-series|hold-lock|hold-shared-lock|wait-for-lock|hold-queue-lock|"
               "library-send|library-send-every|library-send-loop|library-send-stopped|library-send-at|library-timed-send-on|library-read-state-every|library-read-series|write-queue-field|scribble-queue|write-state-lock|"
               "scribble-state-lock|make-state-anew|make-objects|hold-instance|squat-socket|start-up|"
               "resize|remove-names|replace-queue|toggle-sizes|rename-over|fault-outside-guard|own-while-held|"
               "keep-open|open-after|library-send-torn|library-receive-torn|undumpable|leader-ends <argument>\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) { return Run(argc, argv); }
