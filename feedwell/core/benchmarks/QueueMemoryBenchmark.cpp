// The message queue's memory in /dev/shm. Messages of the largest size go through Feedwell's queue
// in rounds of 7, as 7 uploads at once would, until 100 have gone through; then the same through a
// queue of the interprocess library alone, of the same shape, beside it. Prints what each holds in
// /dev/shm when made and once empty again, and what a message costs to send and take in each.
//
// Goal: Feedwell's queue holds the memory of all its rooms from when it is made to its end (so that
// no write into it, of Feedwell's or of a host's, meets a page that a full /dev/shm cannot give),
// and a message costs it at most 1.5 times what it costs the library's queue, which finds each
// room's pages as it first writes them (and clears nothing).
//
//   feedwell_queue_memory_benchmark [messages]

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <boost/interprocess/exceptions.hpp>
#include <boost/interprocess/ipc/message_queue.hpp>

#include "feedwell/core/ipc/InterprocessNames.h"
#include "feedwell/core/ipc/MessageQueue.h"
#include "feedwell/core/ipc/QueueLayout.h"
#include "testing/InterprocessIsolation.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kRound = 7;

// What the object's file holds in /dev/shm.
double ResidentMiB(const std::string& name) {
  struct stat status {};
  if (::stat(("/dev/shm/" + name).c_str(), &status) != 0) return -1;
  return static_cast<double>(status.st_blocks) * 512 / (1024.0 * 1024.0);
}

struct Figures {
  double residentMiB = 0;
  double millisecondsPerMessage = 0;
};

// Sends and takes the messages in rounds; false when one did not go through whole.
bool Traffic(std::size_t messages, const std::function<bool(const std::string&)>& send,
             const std::function<bool(std::string&)>& receive, double& milliseconds) {
  const std::string text(kQueueMessageSize, 'G');
  std::string received;
  const auto start = Clock::now();
  for (std::size_t done = 0; done < messages;) {
    const std::size_t round = std::min(kRound, messages - done);
    for (std::size_t i = 0; i < round; ++i) {
      if (!send(text)) return false;
    }
    for (std::size_t i = 0; i < round; ++i) {
      if (!receive(received) || received.size() != text.size()) return false;
    }
    done += round;
  }
  milliseconds =
      std::chrono::duration<double, std::milli>(Clock::now() - start).count() / static_cast<double>(messages);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t messages = argc > 1 ? static_cast<std::size_t>(std::atol(argv[1])) : 100;
  InterprocessIsolation interprocess;
  if (!CreateMessageQueue()) {
    std::fprintf(stderr, "the message queue cannot be made\n");
    return 1;
  }
  Figures ours;
  const double emptyMiB = ResidentMiB(MessageQueueName());
  if (!Traffic(
          messages, [](const std::string& text) { return SendQueueMessage(text); },
          [](std::string& out) { return ReceiveQueueMessage(out); }, ours.millisecondsPerMessage)) {
    std::fprintf(stderr, "a message did not go through Feedwell's queue\n");
    return 1;
  }
  ours.residentMiB = ResidentMiB(MessageQueueName());

  namespace ipc = boost::interprocess;
  const std::string peerName = MessageQueueName() + ".library";
  Figures library;
  try {
    ipc::message_queue::remove(peerName.c_str());
    ipc::message_queue queue(ipc::create_only, peerName.c_str(), kQueueMaxMessages, kQueueMessageSize);
    const bool whole = Traffic(
        messages, [&queue](const std::string& text) { return queue.try_send(text.data(), text.size(), 0); },
        [&queue](std::string& out) {
          out.resize(kQueueMessageSize);
          ipc::message_queue::size_type received = 0;
          unsigned int priority = 0;
          if (!queue.try_receive(&out[0], out.size(), received, priority)) return false;
          out.resize(received);
          return true;
        },
        library.millisecondsPerMessage);
    library.residentMiB = ResidentMiB(peerName);
    ipc::message_queue::remove(peerName.c_str());
    if (!whole) {
      std::fprintf(stderr, "a message did not go through the library's queue\n");
      return 1;
    }
  } catch (const ipc::interprocess_exception& error) {
    ipc::message_queue::remove(peerName.c_str());
    std::fprintf(stderr, "the library's queue: %s\n", error.what());
    return 1;
  }

  std::printf("%zu messages of %zu bytes, in rounds of %zu\n", messages, kQueueMessageSize, kRound);
  std::printf("Feedwell's queue: %.2f MiB in /dev/shm once empty (%.2f MiB when made), %.2f ms a message\n",
              ours.residentMiB, emptyMiB, ours.millisecondsPerMessage);
  std::printf("the library's queue: %.2f MiB in /dev/shm once empty, %.2f ms a message\n", library.residentMiB,
              library.millisecondsPerMessage);
  std::printf("time a message against the library's: %.2f\n",
              ours.millisecondsPerMessage / library.millisecondsPerMessage);
  const double madeMiB =
      static_cast<double>(QueueLayout(kQueueMessageSize, kQueueMaxMessages).Size) / (1024.0 * 1024.0);
  const bool met = emptyMiB >= madeMiB && ours.residentMiB >= madeMiB &&
                   ours.millisecondsPerMessage <= 1.5 * library.millisecondsPerMessage;
  std::printf("goal (all of its %.2f MiB held when made and once empty, at most 1.5 times the library's time a "
              "message): %s\n",
              madeMiB, met ? "met" : "NOT met");
  return met ? 0 : 1;
}
