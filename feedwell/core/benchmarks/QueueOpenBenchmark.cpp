// How long a host's open of the message queue takes while Feedwell keeps the queue: whenever no
// other program has it open, Feedwell holds a write lease on it, and another program's open waits
// until Feedwell, told by a signal, has let the lease go. A host process opens the queue by name
// and closes it again, at 100 and then at 1,000 opens a second, as hosts that open the queue for
// each job do, and sends a job through it before it closes it (64 KiB unless told), or none; beside it, at the
// same time, a second host does the same with a queue of the interprocess library alone, of the same
// shape, that nobody holds a lease on (its jobs are taken by a thread of this process as they come).
// Meanwhile this process polls its queue as Feedwell does (a check, and a take of every job that
// waits, every 100 ms), so that its own thread holds the queue's lock, now and then, as an open
// comes. Prints, for each rate, the median, 99th percentile and longest open of each queue.
//
// Goal: the longest open of Feedwell's queue within 100 ms at both rates (what the host programs'
// page promises), and its 99th percentile within 10 ms.
//
//   feedwell_queue_open_benchmark [seconds at each rate] [job bytes]

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/interprocess/exceptions.hpp>
#include <boost/interprocess/ipc/message_queue.hpp>

#include "feedwell/core/ipc/InterprocessNames.h"
#include "feedwell/core/ipc/MessageQueue.h"
#include "testing/InterprocessIsolation.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace ipc = boost::interprocess;

// The host: opens the queue, sends a job of the size when asked (0: none), and closes it, at the
// rate for the seconds; writes each open's microseconds into the report, one a line.
int Host(const std::string& name, int rate, int seconds, std::size_t jobSize, const std::string& report) {
  const std::string job(jobSize, 'G');
  std::vector<long> opens;
  const auto step = std::chrono::nanoseconds(1000000000 / rate);
  const auto start = Clock::now();
  for (auto next = start; next < start + std::chrono::seconds(seconds); next += step) {
    std::this_thread::sleep_until(next);
    const auto before = Clock::now();
    try {
      ipc::message_queue queue(ipc::open_only, name.c_str());
      opens.push_back(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - before).count());
      if (!job.empty()) queue.send(job.data(), job.size(), 0);
    } catch (const ipc::interprocess_exception& error) {
      std::fprintf(stderr, "%s: %s\n", name.c_str(), error.what());
      return 1;
    }
  }
  std::ofstream out(report);
  for (const long open : opens) out << open << '\n';
  return out ? 0 : 1;
}

pid_t StartHost(const char* self, const std::string& name, int rate, int seconds, std::size_t jobSize,
                const std::string& report) {
  std::vector<std::string> words{self, "--host", name, std::to_string(rate), std::to_string(seconds),
                                 std::to_string(jobSize), report};
  std::vector<char*> arguments;
  for (std::string& word : words) arguments.push_back(word.data());
  arguments.push_back(nullptr);
  pid_t child = -1;
  if (posix_spawn(&child, self, nullptr, nullptr, arguments.data(), environ) != 0) return -1;
  return child;
}

struct Figures {
  double median = 0;
  double p99 = 0;
  double longest = 0;
  std::size_t opens = 0;
};

// In milliseconds.
Figures Read(const std::string& report) {
  std::vector<double> opens;
  std::ifstream in(report);
  for (long open = 0; in >> open;) opens.push_back(static_cast<double>(open) / 1000.0);
  Figures figures;
  if (opens.empty()) return figures;
  std::sort(opens.begin(), opens.end());
  figures.opens = opens.size();
  figures.median = opens[opens.size() / 2];
  figures.p99 = opens[opens.size() * 99 / 100];
  figures.longest = opens.back();
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 7 && std::string(argv[1]) == "--host") {
    return Host(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::strtoul(argv[5], nullptr, 10), argv[6]);
  }
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const std::size_t jobSize = argc > 2 ? std::min<std::size_t>(std::strtoul(argv[2], nullptr, 10), kQueueMessageSize)
                                       : std::size_t{64} << 10;
  InterprocessIsolation interprocess;
  if (!CreateMessageQueue()) {
    std::fprintf(stderr, "the message queue cannot be made\n");
    return 1;
  }
  const std::string peerName = MessageQueueName() + ".library";
  ipc::message_queue::remove(peerName.c_str());
  try {
    ipc::message_queue peer(ipc::create_only, peerName.c_str(), kQueueMaxMessages, kQueueMessageSize);
  } catch (const ipc::interprocess_exception& error) {
    std::fprintf(stderr, "the library's queue: %s\n", error.what());
    return 1;
  }
  std::atomic<bool> stop{false};
  std::thread poll([&stop] {
    std::string message;
    while (!stop) {
      VerifyMessageQueue();
      while (ReceiveQueueMessage(message)) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  std::thread peerReader([&stop, &peerName] {
    ipc::message_queue queue(ipc::open_only, peerName.c_str());
    std::string message(kQueueMessageSize, '\0');
    ipc::message_queue::size_type received = 0;
    unsigned int priority = 0;
    while (!stop) {
      if (!queue.try_receive(&message[0], message.size(), received, priority)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  });
  bool met = true;
  for (const std::size_t job : {std::size_t{0}, jobSize})
  for (const int rate : {100, 1000}) {
    const std::string ours = "/tmp/feedwell-open-" + std::to_string(::getpid()) + "-ours";
    const std::string theirs = "/tmp/feedwell-open-" + std::to_string(::getpid()) + "-library";
    const pid_t hosts[] = {StartHost(argv[0], MessageQueueName(), rate, seconds, job, ours),
                           StartHost(argv[0], peerName, rate, seconds, job, theirs)};
    bool whole = true;
    for (const pid_t host : hosts) {
      int status = 0;
      whole = whole && host > 0 && ::waitpid(host, &status, 0) == host && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    const Figures feedwell = Read(ours);
    const Figures library = Read(theirs);
    std::remove(ours.c_str());
    std::remove(theirs.c_str());
    if (!whole) {
      std::fprintf(stderr, "a host failed\n");
      met = false;
      break;
    }
    std::printf("%d opens a second, each with a job of %zu bytes, %zu opens: Feedwell's queue median %.3f ms, p99 %.3f ms, longest %.3f ms; "
                "the library's alone median %.3f ms, p99 %.3f ms, longest %.3f ms\n",
                rate, job, feedwell.opens, feedwell.median, feedwell.p99, feedwell.longest, library.median, library.p99,
                library.longest);
    met = met && feedwell.longest <= 100.0 && feedwell.p99 <= 10.0;
  }
  stop = true;
  poll.join();
  peerReader.join();
  ipc::message_queue::remove(peerName.c_str());
  std::printf("goal (longest open within 100 ms, p99 within 10 ms, at both rates): %s\n", met ? "met" : "NOT met");
  return met ? 0 : 1;
}
