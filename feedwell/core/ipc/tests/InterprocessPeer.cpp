// The second process of the interprocess tests: it uses the queue and the shared machine state
// through the same functions as Feedwell, from outside the test process.
//   send <file>            sends the file's bytes as one message (waits while the queue is full)
//   receive <file>         takes one message into the file; exit status 1 when there was none
//   read-state <file>      writes the 352 bytes of the published machine state into the file
//   publish-series <n>     publishes n states, state k having every number field set to k
//   hold-lock <file> [release]   takes the state's lock exclusively, creates the file, then
//                          sleeps; with a release file, lets the lock go once that file exists
//   hold-shared-lock <file>  the same with the lock taken shared, and no release
//   wait-for-lock <file>   creates the file, then waits at the state's lock for a shared hold
//   hold-queue-lock <file> takes the message queue's own lock, creates the file, then sleeps
//   make-state-anew <n>    removes the state's name, makes the object anew and publishes state n

#include <unistd.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "feedwell/core/ipc/MachineStateMemory.h"
#include "feedwell/core/ipc/MessageQueue.h"
#include "feedwell/core/ipc/SharedObjectRemover.h"
#include "feedwell/core/ipc/tests/LockViews.h"
#include "feedwell/core/ipc/tests/StateSeries.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream stream(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

void Announce(const std::string& readyFile) { std::ofstream(readyFile) << "ready"; }

int HoldLock(const std::string& readyFile, const std::string& releaseFile, bool shared) {
  StateLockView view;
  shared ? view.Lock().lock_sharable() : view.Lock().lock();
  Announce(readyFile);
  if (releaseFile.empty()) {
    for (;;) ::pause();
  }
  while (!std::ifstream(releaseFile)) ::usleep(5000);
  view.Lock().unlock();
  return 0;
}

int WaitForLock(const std::string& readyFile) {
  StateLockView view;
  Announce(readyFile);
  view.Lock().lock_sharable();
  view.Lock().unlock_sharable();
  return 0;
}

int HoldQueueLock(const std::string& readyFile) {
  QueueHeaderView view;
  view.Get().m_mutex.lock();
  Announce(readyFile);
  for (;;) ::pause();
}

}  // namespace

int main(int argc, char** argv) {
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
  if (command == "hold-shared-lock") return HoldLock(argument, "", true);
  if (command == "wait-for-lock") return WaitForLock(argument);
  if (command == "hold-queue-lock") return HoldQueueLock(argument);
  if (command == "make-state-anew") {
    RemoveSharedObject(MachineStateMemoryName());
    return CreateMachineStateMemory() && PublishMachineState(SeriesState(std::stoi(argument))) ? 0 : 1;
  }
  std::cerr << "usage: " << argv[0]
            << " send|receive|read-state|publish-series|hold-lock|hold-shared-lock|wait-for-lock|hold-queue-lock|"
               "make-state-anew "
               "<argument>\n";
  return 2;
}
