// The second process of the interprocess tests: it uses the queue and the shared machine state
// through the same functions as Feedwell, from outside the test process.
//   send <file>          sends the file's bytes as one message (waits while the queue is full)
//   receive <file>       takes one message into the file; exit status 1 when there was none

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "feedwell/core/ipc/MessageQueue.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream stream(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "send" && argc == 3) return SendQueueMessage(ReadAll(argv[2])) ? 0 : 1;
  if (command == "receive" && argc == 3) {
    std::string message;
    if (!ReceiveQueueMessage(message)) return 1;
    std::ofstream(argv[2], std::ios::binary) << message;
    return 0;
  }
  std::cerr << "usage: " << argv[0] << " send|receive <file>\n";
  return 2;
}
