// The second process of the interprocess tests: it uses the queue and the shared machine state
// through the same functions as Feedwell, from outside the test process.
//   send <file>            sends the file's bytes as one message (waits while the queue is full)
//   receive <file>         takes one message into the file; exit status 1 when there was none
//   read-state <file>      writes the 352 bytes of the published machine state into the file
//   publish-series <n>     publishes n states, state k having every number field set to k
//   hold-lock <file>       takes the state's lock exclusively, creates the file, then sleeps

#include <unistd.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>
#include <boost/interprocess/sync/interprocess_upgradable_mutex.hpp>

#include "feedwell/core/ipc/InterprocessNames.h"
#include "feedwell/core/ipc/MachineStateMemory.h"
#include "feedwell/core/ipc/MessageQueue.h"
#include "feedwell/core/ipc/tests/StateSeries.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream stream(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

int HoldLock(const std::string& readyFile) {
  namespace ipc = boost::interprocess;
  ipc::shared_memory_object memory(ipc::open_only, MachineStateMemoryName().c_str(), ipc::read_write);
  ipc::mapped_region region(memory, ipc::read_write);
  static_cast<ipc::interprocess_upgradable_mutex*>(region.get_address())->lock();
  std::ofstream(readyFile) << "locked";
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
  if (command == "hold-lock") return HoldLock(argument);
  std::cerr << "usage: " << argv[0] << " send|receive|read-state|publish-series|hold-lock <argument>\n";
  return 2;
}
