// Feedwell's HTTP API beside hostile clients on loopback, in two kinds of round. Meanwhile another
// address (127.0.0.1) asks /api/status 20 times a second, each time on a new connection (asked
// again at once when one is closed unanswered), and uploads a job of the largest size every 5 s
// (sent again 100 ms after a 503). The same client runs first for a few seconds without the
// hostile ones, as its peer.
//  - Stalling: 8 addresses (127.0.0.2 to 127.0.0.9), each with as many connections as one address
//    may have, some of them announcing bodies for its whole share of the bodies' budget and sending
//    a byte of them every 25 s, the rest idle.
//  - Slow: 4, then 16 addresses, each with two uploads of 5 MiB and 3 MiB (their whole share; four
//    addresses hold the whole budget), sent at 1.1 KiB a second each, above the floor of 1 KiB a
//    second, so that they would hold their room for over an hour.
// Every hostile connection that ends is opened again at once. Prints how many status answers came
// within 1 s, their latency, and what became of the uploads.
//
// Goals: at least 90 % of the status answers within 1 s; every upload through within 30 s.
//
//   feedwell_hostile_clients_benchmark [seconds of each round]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "feedwell/core/benchmarks/HostileClients.h"
#include "feedwell/core/benchmarks/LoopbackApi.h"
#include "feedwell/core/http/Server.h"
#include "feedwell/core/web/ApiRoutes.h"
#include "feedwell/core/web/ToolpathUpload.h"
#include "platform/system/DescriptorLimit.h"
#include "testing/LoopbackConnection.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kStatusEvery = 50ms;
constexpr auto kUploadEvery = 5s;
constexpr auto kGiveUp = 30s;  // a status ask or an upload not through by then has failed
const std::string kJobName = "honest.nc";

double Milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

std::string Host(unsigned short port) { return "Host: 127.0.0.1:" + std::to_string(port) + "\r\n"; }

// One exchange on a new connection; nullopt when the connection could not be made or was closed
// before a whole answer.
std::optional<std::string> Exchange(unsigned short port, const std::string& request, std::chrono::milliseconds limit) {
  try {
    LoopbackConnection connection(port);
    if (!connection.Send(request)) return std::nullopt;
    std::string answer = connection.ReadResponse(limit);
    if (answer.empty()) return std::nullopt;
    return answer;
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

struct StatusFigures {
  std::vector<double> LatenciesMs;  // of the asks answered
  long Asks = 0;
  long Retries = 0;  // connections closed unanswered and asked again
};

// Asks /api/status every kStatusEvery until the end; each ask is timed from its first connection
// to its answer.
StatusFigures AskStatus(unsigned short port, Clock::time_point end) {
  StatusFigures figures;
  const std::string request = "GET /api/status HTTP/1.1\r\n" + Host(port) + "\r\n";
  for (Clock::time_point next = Clock::now(); Clock::now() < end; next += kStatusEvery) {
    std::this_thread::sleep_until(next);
    ++figures.Asks;
    const Clock::time_point asked = Clock::now();
    while (Clock::now() - asked < kGiveUp) {
      const auto answer = Exchange(port, request, 10s);
      if (answer && StatusOf(*answer) == 200) {
        figures.LatenciesMs.push_back(Milliseconds(Clock::now() - asked));
        break;
      }
      ++figures.Retries;
    }
  }
  return figures;
}

struct UploadFigures {
  long Uploads = 0;
  long Through = 0;
  long Tries = 0;
  double LongestMs = 0;
};

// The form of the largest job a job of kJobName may hold, and its head, which asks to be told
// before the body goes out.
struct LargestUpload {
  explicit LargestUpload(unsigned short port) {
    std::string job;
    const std::size_t size = MaxToolpathBytes(kJobName);
    while (job.size() < size) job += "G1 X" + std::to_string(job.size() % 1000) + "\n";
    job.resize(size - 1);
    job += "\n";
    Body = "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + kJobName + "\"\r\n\r\n" + job +
           "\r\n--B--\r\n";
    Head = "POST /api/toolpath HTTP/1.1\r\n" + Host(port) +
           "Content-Type: multipart/form-data; boundary=B\r\nExpect: 100-continue\r\nContent-Length: " +
           std::to_string(Body.size()) + "\r\n\r\n";
  }
  std::string Head;
  std::string Body;
};

// One try: the status of the answer (100 Continue first, then the body), 0 when there was none.
int TryUpload(unsigned short port, const LargestUpload& upload) {
  try {
    LoopbackConnection connection(port);
    if (!connection.Send(upload.Head)) return 0;
    const std::string interim = connection.ReadResponse(10s);
    if (StatusOf(interim) != 100) return StatusOf(interim);
    if (!connection.Send(upload.Body)) return 0;
    return StatusOf(connection.ReadResponse(30s));
  } catch (const std::runtime_error&) {
    return 0;
  }
}

UploadFigures Upload(unsigned short port, Clock::time_point end) {
  UploadFigures figures;
  const LargestUpload upload(port);
  for (Clock::time_point next = Clock::now(); Clock::now() < end; next += kUploadEvery) {
    std::this_thread::sleep_until(next);
    ++figures.Uploads;
    const Clock::time_point started = Clock::now();
    while (Clock::now() - started < kGiveUp) {
      ++figures.Tries;
      if (TryUpload(port, upload) == 200) {
        ++figures.Through;
        figures.LongestMs = std::max(figures.LongestMs, Milliseconds(Clock::now() - started));
        break;
      }
      std::this_thread::sleep_for(100ms);
    }
  }
  return figures;
}

// Takes the uploaded jobs as the program's tick would, only at once; counts the uploads.
class JobDrain {
 public:
  explicit JobDrain(LoopbackApi& api)
      : thread_([this, &api] {
          while (running_) {
            for (const NetworkInbox::Job& job : api.TakeJobs()) {
              if (job.Name == kJobName) ++jobs_;
            }
            std::this_thread::sleep_for(5ms);
          }
        }) {}
  ~JobDrain() {
    running_ = false;
    thread_.join();
  }
  long Jobs() const { return jobs_; }

 private:
  std::atomic<bool> running_{true};
  std::atomic<long> jobs_{0};
  std::thread thread_;
};

double Share(const StatusFigures& figures, double withinMs) {
  const auto within = std::count_if(figures.LatenciesMs.begin(), figures.LatenciesMs.end(),
                                    [&](double ms) { return ms <= withinMs; });
  return figures.Asks == 0 ? 0 : 100.0 * static_cast<double>(within) / static_cast<double>(figures.Asks);
}

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  const auto at = values.begin() + static_cast<long>(static_cast<double>(values.size() - 1) * fraction);
  std::nth_element(values.begin(), at, values.end());
  return *at;
}

// Runs the honest client for that long; prints its figures and whether they meet the goals.
bool Measure(const char* name, unsigned short port, std::chrono::seconds duration, const JobDrain& drain) {
  const long jobsBefore = drain.Jobs();
  const Clock::time_point end = Clock::now() + duration;
  UploadFigures uploads;
  std::thread uploader([&] { uploads = Upload(port, end); });
  const StatusFigures status = AskStatus(port, end);
  uploader.join();
  // The last job may still wait for the drain.
  for (int i = 0; i < 100 && drain.Jobs() - jobsBefore < uploads.Through; ++i) std::this_thread::sleep_for(10ms);

  const double withinSecond = Share(status, 1000);
  std::printf("%s (%lld s)\n", name, static_cast<long long>(duration.count()));
  std::printf("  /api/status: %ld asks, %.1f %% answered within 1 s (goal 90 %%), %ld unanswered; latency median "
              "%.1f ms, p90 %.1f ms, p99 %.1f ms, longest %.1f ms; %ld connections closed unanswered and asked again\n",
              status.Asks, withinSecond, status.Asks - static_cast<long>(status.LatenciesMs.size()),
              Percentile(status.LatenciesMs, 0.5), Percentile(status.LatenciesMs, 0.9),
              Percentile(status.LatenciesMs, 0.99), Percentile(status.LatenciesMs, 1.0), status.Retries);
  std::printf("  uploads of %zu-byte jobs: %ld of %ld through (goal all), %ld taken, %ld tries, longest %.0f ms\n",
              MaxToolpathBytes(kJobName), uploads.Through, uploads.Uploads, drain.Jobs() - jobsBefore, uploads.Tries,
              uploads.LongestMs);
  return withinSecond >= 90 && uploads.Through == uploads.Uploads;
}

// Runs the honest client beside the hostile ones; prints what both saw.
bool Beside(const char* name, const HostileSettings& hostile, std::chrono::seconds duration, const JobDrain& drain) {
  std::printf("%s: %zu hostile addresses, each with %zu connections: %zu bodies (%zu bytes in all, %zu bytes every %lld "
              "ms), the rest idle\n",
              name, hostile.Addresses.size(), hostile.ConnectionsPerAddress, hostile.Uploads.size() + hostile.Commands,
              [&] {
                std::size_t bytes = hostile.Commands * hostile.CommandLength;
                for (const std::size_t upload : hostile.Uploads) bytes += upload;
                return bytes;
              }(),
              hostile.BytesEachTime, static_cast<long long>(hostile.ByteInterval.count()));
  HostileClients clients(hostile);
  std::this_thread::sleep_for(2s);  // the hostile connections fill every place and the budget
  const bool met = Measure("Beside the hostile clients", hostile.Port, duration, drain);
  const HostileCounts counts = clients.Counts();
  std::printf("  hostile clients: %ld connections opened, %ld bodies announced, %ld refused 503, %ld gave way to "
              "another upload, %ld other answers; the server closed %ld idle connections and ended %ld bodies "
              "unanswered\n",
              counts.Opened, counts.BodiesAnnounced, counts.Refused503, counts.GaveWay, counts.OtherAnswers,
              counts.ClosedIdle, counts.ClosedBodies);
  return met;
}

std::vector<std::string> Addresses(int count) {
  std::vector<std::string> addresses;
  for (int i = 0; i < count; ++i) addresses.push_back("127.0.0." + std::to_string(i + 2));
  return addresses;
}

}  // namespace

int main(int argc, char** argv) {
  const auto seconds = std::chrono::seconds(argc > 1 ? std::atoi(argv[1]) : 60);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  platform::RaiseDescriptorLimit();
  const WebServerBase::ServerSettings limits;
  if (platform::DescriptorLimit() < 2 * limits.MaxConnections + 8 * limits.MaxConnectionsPerClient + 200) {
    std::fprintf(stderr, "the descriptor limit %zu is too low\n", platform::DescriptorLimit());
    return 1;
  }

  LoopbackApi api;
  if (!api.Ready()) return 1;
  JobDrain drain(api);

  bool met = Measure("Alone", api.Port(), std::chrono::seconds(10), drain);

  HostileSettings stalling;
  stalling.Port = api.Port();
  stalling.Addresses = Addresses(8);
  stalling.ConnectionsPerAddress = limits.MaxConnectionsPerClient;
  stalling.Uploads = {kMaxUploadContent};
  stalling.CommandLength = WebServerBase::kDefaultMaxContent;
  stalling.Commands = (limits.MaxBodyBytesPerClient - kMaxUploadContent) / stalling.CommandLength;
  met = Beside("Stalling", stalling, seconds, drain) && met;

  for (const int addresses : {4, 16}) {
    HostileSettings slow;
    slow.Port = api.Port();
    slow.Addresses = Addresses(addresses);
    slow.ConnectionsPerAddress = 2;
    slow.Uploads = {5 * 1024 * 1024, 3 * 1024 * 1024};
    slow.ByteInterval = 100ms;
    slow.BytesEachTime = 113;  // 1.1 KiB a second
    met = Beside("Slow", slow, seconds, drain) && met;
  }
  return met ? 0 : 1;
}
