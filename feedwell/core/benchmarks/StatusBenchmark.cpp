// Load on the HTTP status route: 64 keep-alive connections on loopback ask for /api/status for
// 10 seconds while the machine state is published ten times a second, as the poll does. Prints
// the requests per second, the 99th percentile latency and the number of failed requests.
//   feedwell_status_benchmark [connections] [seconds]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "feedwell/core/ipc/MachineStateMemory.h"
#include "feedwell/core/web/WebInterface.h"
#include "testing/InterprocessIsolation.h"
#include "testing/LoopbackConnection.h"
#include "testing/TemporaryFolder.h"

namespace {

using Clock = std::chrono::steady_clock;

struct ClientResult {
  std::vector<double> latenciesMs;
  long failures = 0;
};

void RunClient(unsigned short port, Clock::time_point end, ClientResult& result) {
  static const std::string kRequest = "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  std::unique_ptr<LoopbackConnection> connection;
  while (Clock::now() < end) {
    try {
      if (!connection) connection = std::make_unique<LoopbackConnection>(port);
      const auto start = Clock::now();
      const std::string answer = connection->Send(kRequest) ? connection->ReadResponse() : std::string();
      if (StatusOf(answer) != 200 || BodyOf(answer).find("\"x\"") == std::string::npos) {
        ++result.failures;
        connection.reset();
        continue;
      }
      result.latenciesMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    } catch (const std::exception&) {
      ++result.failures;
      connection.reset();
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int connections = argc > 1 ? std::atoi(argv[1]) : 64;
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 10;

  InterprocessIsolation isolation;
  TemporaryFolder web;
  if (!CreateMachineStateMemory()) return 1;
  WebInterfaceSettings settings;
  settings.Address = "127.0.0.1";
  settings.Port = 0;
  settings.WebFolder = web.Native();
  WebInterface api(settings);

  const auto end = Clock::now() + std::chrono::seconds(seconds);
  std::atomic<bool> publishing{true};
  std::thread publisher([&] {
    MachineState state;
    for (int tick = 0; publishing; ++tick) {
      state.MachinePosition = geVector3(tick * 0.1, -tick * 0.2, 1.5);
      PublishMachineState(state);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });

  std::vector<ClientResult> results(static_cast<std::size_t>(connections));
  std::vector<std::thread> clients;
  const auto started = Clock::now();
  for (int i = 0; i < connections; ++i) clients.emplace_back(RunClient, api.Port(), end, std::ref(results[i]));
  for (auto& client : clients) client.join();
  const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
  publishing = false;
  publisher.join();

  std::vector<double> latencies;
  long failures = 0;
  for (const auto& result : results) {
    latencies.insert(latencies.end(), result.latenciesMs.begin(), result.latenciesMs.end());
    failures += result.failures;
  }
  std::sort(latencies.begin(), latencies.end());
  const double p99 = latencies.empty() ? 0.0 : latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
  std::printf("connections %d, %.1f s: %zu requests, %.0f requests/s, p99 latency %.3f ms, %ld failed\n",
              connections, elapsed, latencies.size(), latencies.size() / elapsed, p99, failures);
  return failures == 0 ? 0 : 1;
}
