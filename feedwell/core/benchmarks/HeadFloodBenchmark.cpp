// Request heads alone against memory: many connections each send the head of a job upload that
// announces the largest body allowed, and one byte of it, then wait. Prints what they added to the
// resident size of the process, and whether /api/status still answers on a connection of its own.
// A second flood does the same from another site (an Origin of its own), which is refused on the
// head alone.
//
// Goal: 2,000 such connections add less than 100 MiB, and /api/status answers.
//
//   feedwell_head_flood_benchmark [connections]

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "feedwell/core/benchmarks/ProcessMemory.h"
#include "feedwell/core/ipc/MachineStateMemory.h"
#include "feedwell/core/ipc/MessageQueue.h"
#include "feedwell/core/web/ApiRoutes.h"
#include "feedwell/core/web/WebInterface.h"
#include "testing/InterprocessIsolation.h"
#include "testing/LoopbackConnection.h"
#include "testing/TemporaryFolder.h"

namespace {

using Clock = std::chrono::steady_clock;

// Waits until the resident size has stopped growing, so that the server has read every head.
long SettledResidentKiB() {
  long last = StatusKiB("VmRSS");
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long now = StatusKiB("VmRSS");
    if (now == last) break;
    last = now;
  }
  return last;
}

// One flood: the connections, their heads sent. Prints what it added; false when /api/status
// did not answer meanwhile.
bool Flood(unsigned short port, int connections, const std::string& extraField, const char* name) {
  const std::string host = "127.0.0.1:" + std::to_string(port);
  const std::string head = "POST /api/toolpath HTTP/1.1\r\nHost: " + host + "\r\n" + extraField +
                           "Content-Type: multipart/form-data; boundary=B\r\nContent-Length: " +
                           std::to_string(kMaxUploadContent) + "\r\n\r\n-";
  const long before = SettledResidentKiB();
  std::vector<std::unique_ptr<LoopbackConnection>> flood;
  for (int i = 0; i < connections; ++i) {
    flood.push_back(std::make_unique<LoopbackConnection>(port));
    flood.back()->Send(head);
  }
  const long after = SettledResidentKiB();

  LoopbackConnection probe(port);
  const auto asked = Clock::now();
  probe.Send("GET /api/status HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
  const std::string answer = probe.ReadResponse(std::chrono::seconds(10));
  const double answeredMs = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
  const bool answered = StatusOf(answer) == 200;
  const double addedMiB = (after - before) / 1024.0;
  std::printf("  %-22s resident size %+8.1f MiB (%5.1f KiB a connection; goal below 100 MiB in all), "
              "/api/status %s in %.1f ms\n",
              name, addedMiB, (after - before) / static_cast<double>(connections),
              answered ? "answered" : "NOT answered", answeredMs);
  return answered;
}

}  // namespace

int main(int argc, char** argv) {
  const int connections = argc > 1 ? std::atoi(argv[1]) : 2000;
  // Each connection takes a descriptor at both ends.
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_cur < static_cast<rlim_t>(2 * connections + 100)) {
    std::fprintf(stderr, "the descriptor limit %lu is too low for %d connections\n",
                 static_cast<unsigned long>(limit.rlim_cur), connections);
    return 1;
  }

  InterprocessIsolation isolation;
  TemporaryFolder web;
  if (!CreateMessageQueue() || !CreateMachineStateMemory()) return 1;
  WebInterfaceSettings settings;
  settings.Address = "127.0.0.1";
  settings.Port = 0;
  settings.WebFolder = web.Native();
  WebInterface api(settings);

  std::printf("%d connections, each with the head of a %zu-byte upload and one byte of its body\n", connections,
              kMaxUploadContent);
  const bool sameSite = Flood(api.Port(), connections, "", "from this machine:");
  const bool otherSite = Flood(api.Port(), connections, "Origin: http://attacker.test\r\n", "from another site:");
  return sameSite && otherSite ? 0 : 1;
}
