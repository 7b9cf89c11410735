// A flood of commands beside the status route, on loopback. One client (127.0.0.2) posts
// /api/command 100 times a second (unless told), each on a new connection, while the core judges
// the commands at its ticks, every 100 ms as the window's timer gives them: the first of a tick
// goes out, the others are refused as the core refuses them while the machine has not yet shown
// what it did. Another client (127.0.0.1) asks /api/status 20 times a second, each on a new
// connection. The peer is the same server with no commands sent to it, the status client alone;
// the two clients also do the same to the plain server (PlainHttpServer), which answers
// everything at once, for comparison. The three run in turn, round after round, so that a change
// in the machine's load falls on all of them.
// Prints the latency of the status answers beside the peer's, and what the commands were
// answered and how soon.
//
// Goals: every status answer within 0.1 s; every command answered within 0.5 s, with 200, or 409
// or 429 and the reason, none closed unanswered; the status answers' 99th percentile at most 3
// times the peer's (what the flood costs the status answers).
//
//   feedwell_command_flood_benchmark [seconds a round] [commands a second] [rounds]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "feedwell/core/benchmarks/LoopbackApi.h"
#include "feedwell/core/benchmarks/PlainHttpServer.h"
#include "feedwell/core/ipc/MachineStateMemory.h"
#include "testing/LoopbackConnection.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kTick = 100ms;
constexpr auto kStatusEvery = 50ms;

double Milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

std::string Host(unsigned short port) { return "Host: 127.0.0.1:" + std::to_string(port) + "\r\n"; }

std::string CommandRequest(unsigned short port) {
  const std::string json = "{\"commandName\": \"JogXPositive\"}";
  return "POST /api/command HTTP/1.1\r\n" + Host(port) + "Content-Type: application/json\r\nContent-Length: " +
         std::to_string(json.size()) + "\r\n\r\n" + json;
}

std::string StatusRequest(unsigned short port) { return "GET /api/status HTTP/1.1\r\n" + Host(port) + "\r\n"; }

// What a client's exchanges were answered, and how soon after each connection began.
struct Exchanges {
  std::vector<double> LatenciesMs;  // of those answered
  std::map<int, long> Statuses;
  long Unanswered = 0;  // closed, or not answered within 10 s
  long WithoutReason = 0;  // refusals with an empty body
};

// Sends the request from the address once every interval until the end, each time on a new
// connection, by as many workers as may be under way at once.
Exchanges Send(unsigned short port, const std::string& request, const char* from, Clock::duration interval,
               Clock::time_point end, int workers) {
  Exchanges all;
  std::mutex mutex;
  const Clock::time_point start = Clock::now();
  std::vector<std::thread> threads;
  for (int worker = 0; worker < workers; ++worker) {
    threads.emplace_back([&, worker] {
      for (long slot = worker;; slot += workers) {
        const Clock::time_point due = start + slot * interval;
        if (due >= end) return;
        std::this_thread::sleep_until(due);
        const Clock::time_point began = Clock::now();
        std::string answer;
        try {
          LoopbackConnection connection(port, 0, from);
          if (connection.Send(request)) answer = connection.ReadResponse(10s);
        } catch (const std::runtime_error&) {
        }
        const double took = Milliseconds(Clock::now() - began);
        const std::lock_guard<std::mutex> lock(mutex);
        const int status = StatusOf(answer);
        if (status == 0) {
          ++all.Unanswered;
          continue;
        }
        all.LatenciesMs.push_back(took);
        ++all.Statuses[status];
        if (status >= 400 && BodyOf(answer).empty()) ++all.WithoutReason;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  return all;
}

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  const auto at = values.begin() + static_cast<long>(static_cast<double>(values.size() - 1) * fraction);
  std::nth_element(values.begin(), at, values.end());
  return *at;
}

void PrintLatencies(const char* what, const Exchanges& exchanges) {
  std::printf("    %s: %zu answered, %ld unanswered; latency median %.2f ms, p99 %.2f ms, longest %.2f ms\n", what,
              exchanges.LatenciesMs.size(), exchanges.Unanswered, Percentile(exchanges.LatenciesMs, 0.5),
              Percentile(exchanges.LatenciesMs, 0.99), Percentile(exchanges.LatenciesMs, 1.0));
}

// The core's part: at every tick, the first command goes out and the rest are refused.
class Core {
 public:
  explicit Core(LoopbackApi& api)
      : thread_([this, &api] {
          for (Clock::time_point next = Clock::now(); running_; next += kTick) {
            std::this_thread::sleep_until(next);
            bool wentOut = false;
            api.JudgeCommands([&](RemoteMotion, const std::string&, NetworkInbox::Asker& asker) {
              if (std::exchange(wentOut, true)) {
                asker.Tell("the machine has not yet shown what it did with the command before");
              } else {
                asker.Tell(std::nullopt);
              }
            });
          }
        }) {}
  ~Core() {
    running_ = false;
    thread_.join();
  }

 private:
  std::atomic<bool> running_{true};
  std::thread thread_;
};

struct Round {
  Exchanges Commands;
  Exchanges Status;
};

void Add(Exchanges& to, const Exchanges& from) {
  to.LatenciesMs.insert(to.LatenciesMs.end(), from.LatenciesMs.begin(), from.LatenciesMs.end());
  for (const auto& [status, count] : from.Statuses) to.Statuses[status] += count;
  to.Unanswered += from.Unanswered;
  to.WithoutReason += from.WithoutReason;
}

void Add(Round& to, const Round& from) {
  Add(to.Commands, from.Commands);
  Add(to.Status, from.Status);
}

// The status client for the duration, and the flood beside it unless commandsASecond is 0.
Round Flood(unsigned short port, std::chrono::seconds duration, int commandsASecond) {
  Round round;
  const Clock::time_point end = Clock::now() + duration;
  std::thread flood([&] {
    if (commandsASecond == 0) return;
    round.Commands = Send(port, CommandRequest(port), "127.0.0.2", std::chrono::microseconds(1000000 / commandsASecond),
                          end, 64);
  });
  round.Status = Send(port, StatusRequest(port), "127.0.0.1", kStatusEvery, end, 4);
  flood.join();
  return round;
}

}  // namespace

int main(int argc, char** argv) {
  const std::chrono::seconds duration(argc > 1 ? std::atoi(argv[1]) : 10);
  const int commandsASecond = argc > 2 ? std::atoi(argv[2]) : 100;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
  if (duration.count() <= 0 || commandsASecond <= 0 || rounds <= 0) return 2;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  LoopbackApi api;
  if (!api.Ready()) return 1;
  MachineState state;
  if (!PublishMachineState(state)) return 1;
  const PlainHttpServer plain(4, 64);
  Round feedwell;
  Round quiet;
  Round peer;
  {
    const Core core(api);
    for (int round = 0; round < rounds; ++round) {
      Add(feedwell, Flood(api.Port(), duration, commandsASecond));
      Add(quiet, Flood(api.Port(), duration, 0));
      Add(peer, Flood(plain.Port(), duration, commandsASecond));
    }
  }

  std::printf("%d commands a second from one client, /api/status 20 times a second from another, %d rounds of %lld s\n",
              commandsASecond, rounds, static_cast<long long>(duration.count()));
  std::printf("  Feedwell\n");
  PrintLatencies("status", feedwell.Status);
  PrintLatencies("commands", feedwell.Commands);
  std::printf("    commands answered:");
  long others = 0;
  for (const auto& [status, count] : feedwell.Commands.Statuses) {
    std::printf(" %ld %d", count, status);
    if (status != 200 && status != 409 && status != 429) others += count;
  }
  std::printf(" (%ld without a reason)\n", feedwell.Commands.WithoutReason);
  std::printf("  Feedwell with no commands (the peer)\n");
  PrintLatencies("status", quiet.Status);
  std::printf("  the plain server, with the commands\n");
  PrintLatencies("status", peer.Status);
  PrintLatencies("commands", peer.Commands);

  const double statusLongest = Percentile(feedwell.Status.LatenciesMs, 1.0);
  const double commandLongest = Percentile(feedwell.Commands.LatenciesMs, 1.0);
  const double p99 = Percentile(feedwell.Status.LatenciesMs, 0.99);
  const double ratio = p99 / Percentile(quiet.Status.LatenciesMs, 0.99);
  std::printf("  status: longest %.1f ms (goal 100 ms), p99 %.2f times the peer's (goal 3; %.2f times the plain "
              "server's); commands: longest %.1f ms (goal 500 ms), %ld unanswered, %ld of another status, %ld without a "
              "reason (goal none)\n",
              statusLongest, ratio, p99 / Percentile(peer.Status.LatenciesMs, 0.99), commandLongest,
              feedwell.Commands.Unanswered + feedwell.Status.Unanswered + quiet.Status.Unanswered, others,
              feedwell.Commands.WithoutReason);
  const bool met = statusLongest <= 100 && ratio <= 3 && commandLongest <= 500 && feedwell.Commands.Unanswered == 0 &&
                   feedwell.Status.Unanswered == 0 && quiet.Status.Unanswered == 0 && others == 0 &&
                   feedwell.Commands.WithoutReason == 0;
  return met ? 0 : 1;
}
