/*
 * Times a send and take pair through Feedwell's queue, then through a Boost queue of the same
 * limits, for a small message and the largest. TimeRounds runs either pair as a callable and
 * yields the seconds for one; PrintQueueCost divides the two and holds the ratio against the
 * size's goal. A queue that cannot be made, or a message lost or cut short, makes the result
 * false.
 */
#include "feedwell/core/benchmarks/QueueCost.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <boost/interprocess/exceptions.hpp>
#include <boost/interprocess/ipc/message_queue.hpp>

#include "feedwell/core/ipc/InterprocessNames.h"
#include "feedwell/core/ipc/MessageQueue.h"
#include "testing/InterprocessIsolation.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTimings = 5;

// Seconds for one send and take: the rounds are run untimed once, then timed kTimings times, and
// the fastest timing counts (a busy machine only ever slows one down). False when a message did
// not go through whole.
bool TimeRounds(int rounds, const std::function<bool()>& sendAndTake, double& seconds) {
  for (int round = 0; round < rounds; ++round) {
    if (!sendAndTake()) return false;
  }
  seconds = 0;
  for (int timing = 0; timing < kTimings; ++timing) {
    const auto start = Clock::now();
    for (int round = 0; round < rounds; ++round) {
      if (!sendAndTake()) return false;
    }
    const double took = std::chrono::duration<double>(Clock::now() - start).count() / rounds;
    // The first timing is taken whatever it is, since seconds starts at 0 and nothing would be
    // lower. Half a second for 100000 rounds counts as 5 us.
    if (timing == 0 || took < seconds) seconds = took;
  }
  return true;
}

struct Size {
  const char* name;
  std::size_t bytes;
  int rounds;
  double goal;
};

}  // namespace

bool PrintQueueCost() {
  namespace ipc = boost::interprocess;
  // Comes before the queue is made and its name is read, so that both queues get names of this
  // run.
  InterprocessIsolation interprocess;
  std::printf("The message queue against the library's own: a send and a take, one after the other\n");
  if (!CreateMessageQueue()) {
    std::printf("  the message queue cannot be made\n");
    return false;
  }
  const std::string libraryName = MessageQueueName() + ".library";
  bool met = true;
  try {
    // create_only throws when the name exists, so a leftover queue has to go first.
    ipc::message_queue::remove(libraryName.c_str());
    ipc::message_queue library(ipc::create_only, libraryName.c_str(), kQueueMaxMessages, kQueueMessageSize);
    std::vector<char> buffer(kQueueMessageSize);
    // More rounds of the largest than the library's queue has rooms, so that it holds them all.
    const Size sizes[] = {{"1 KiB", 1024, 100000, 10}, {"5 MiB", kQueueMessageSize, 2 * kQueueMaxMessages, 2}};
    for (const Size& size : sizes) {
      const std::string text(size.bytes, 'G');
      std::string out;
      double ours = 0;
      double theirs = 0;
      const bool whole =
          TimeRounds(
              size.rounds,
              [&] { return SendQueueMessage(text) && ReceiveQueueMessage(out) && out.size() == text.size(); }, ours) &&
          TimeRounds(size.rounds,
                     [&] {
                       ipc::message_queue::size_type received = 0;
                       unsigned int priority = 0;
                       // One thread both sends and takes, so a blocking call on a full or empty
                       // queue would never return; the try calls report false instead.
                       return library.try_send(text.data(), text.size(), 0) &&
                              library.try_receive(buffer.data(), buffer.size(), received, priority) &&
                              received == text.size();
                     },
                     theirs);
      if (!whole) {
        std::printf("  %s: a message did not go through\n", size.name);
        met = false;
        // Skips the ratio, as theirs may still be 0, but goes on to the next size.
        continue;
      }
      const double ratio = ours / theirs;
      // Ours at 900 us against 600 us is 1.5, within a goal of 2; a miss at one size stays a miss.
      met = met && ratio <= size.goal;
      std::printf("  %s: Feedwell's %.2f us, the library's %.2f us: %.2f times (goal at most %.0f: %s)\n", size.name,
                  ours * 1e6, theirs * 1e6, ratio, size.goal, ratio <= size.goal ? "met" : "NOT met");
    }
  } catch (const ipc::interprocess_exception& error) {
    std::printf("  the library's queue: %s\n", error.what());
    met = false;
  }
  // Reached after an exception as well, so the library's queue does not outlive the run in shared
  // memory.
  ipc::message_queue::remove(libraryName.c_str());
  return met;
}
