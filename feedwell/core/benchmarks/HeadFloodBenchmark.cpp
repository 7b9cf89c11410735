// Request heads and bodies against memory. Many clients (each from a loopback address of its own)
// each send the head of a job upload that announces the largest body allowed, and one byte of it,
// then wait. Prints what they added to the resident size of the process, and whether /api/status
// still answers on a connection of its own. A second flood does the same from another site (an
// Origin of its own), which is refused on the head alone. A third comes from one client, whose
// connections beyond its limit are closed at once.
//
// Then the body flood: clients each send such a head and almost the whole body, leaving the upload
// unfinished. The bodies' budget takes a few of them; the others are answered 503 before their
// body.
//
// Goals: 2,000 heads add less than 100 MiB; 300 unfinished uploads less than 128 MiB; /api/status
// answers after each flood.
//
//   feedwell_head_flood_benchmark [connections] [uploads]

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "feedwell/core/benchmarks/LoopbackApi.h"
#include "feedwell/core/benchmarks/ProcessMemory.h"
#include "feedwell/core/web/ApiRoutes.h"
#include "testing/LoopbackConnection.h"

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

std::string Host(unsigned short port) { return "127.0.0.1:" + std::to_string(port); }

std::string UploadHead(unsigned short port, const std::string& extraField) {
  return "POST /api/toolpath HTTP/1.1\r\nHost: " + Host(port) + "\r\n" + extraField +
         "Content-Type: multipart/form-data; boundary=B\r\nContent-Length: " + std::to_string(kMaxUploadContent) +
         "\r\n\r\n-";
}

// The loopback address of client number i (127.1.0.1, 127.1.0.2, ...); one address for all when
// oneClient is set. The status probe comes from 127.0.0.1.
std::string ClientAddress(int i, bool oneClient) {
  if (oneClient) return "127.0.0.2";
  return "127.1." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
}

// Asks /api/status on a connection of its own and prints how it went; false when it did not answer.
bool ProbeStatus(unsigned short port) {
  LoopbackConnection probe(port);
  const auto asked = Clock::now();
  probe.Send("GET /api/status HTTP/1.1\r\nHost: " + Host(port) + "\r\n\r\n");
  const std::string answer = probe.ReadResponse(std::chrono::seconds(10));
  const double answeredMs = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
  const bool answered = StatusOf(answer) == 200;
  std::printf(", /api/status %s in %.1f ms\n", answered ? "answered" : "NOT answered", answeredMs);
  return answered;
}

void PrintAdded(const char* name, long before, long after, int connections, int goalMiB) {
  std::printf("  %-22s resident size %+8.1f MiB (%5.1f KiB a connection; goal below %d MiB in all)", name,
              (after - before) / 1024.0, (after - before) / static_cast<double>(connections), goalMiB);
}

// One flood of heads: the connections, their heads sent. Prints what it added; false when
// /api/status did not answer afterwards.
bool Flood(unsigned short port, int connections, const std::string& extraField, bool oneClient, const char* name) {
  const std::string head = UploadHead(port, extraField);
  const long before = SettledResidentKiB();
  std::vector<std::unique_ptr<LoopbackConnection>> flood;
  for (int i = 0; i < connections; ++i) {
    flood.push_back(std::make_unique<LoopbackConnection>(port, 0, ClientAddress(i, oneClient).c_str()));
    flood.back()->Send(head);
  }
  const long after = SettledResidentKiB();
  PrintAdded(name, before, after, connections, 100);
  return ProbeStatus(port);
}

// The body flood: each client sends the head and all of the body but its last bytes, and keeps
// the connection (a refused upload's connection is closed while it sends). Prints what it added;
// false when /api/status did not answer afterwards.
bool BodyFlood(unsigned short port, int connections) {
  const std::string head = UploadHead(port, "");
  const std::string body(kMaxUploadContent - 2, 'G');
  const long before = SettledResidentKiB();
  std::vector<std::unique_ptr<LoopbackConnection>> flood;
  for (int i = 0; i < connections; ++i) {
    flood.push_back(std::make_unique<LoopbackConnection>(port, 0, ClientAddress(i, false).c_str()));
    if (flood.back()->Send(head)) flood.back()->Send(body);
  }
  const long after = SettledResidentKiB();
  PrintAdded("unfinished uploads:", before, after, connections, 128);
  return ProbeStatus(port);
}

}  // namespace

int main(int argc, char** argv) {
  const int connections = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int uploads = argc > 2 ? std::atoi(argv[2]) : 300;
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

  const LoopbackApi api;
  if (!api.Ready()) return 1;

  std::printf("%d connections, each with the head of a %zu-byte upload and one byte of its body\n", connections,
              kMaxUploadContent);
  const bool sameSite = Flood(api.Port(), connections, "", false, "from this machine:");
  const bool otherSite = Flood(api.Port(), connections, "Origin: http://attacker.test\r\n", false, "from another site:");
  const bool oneClient = Flood(api.Port(), connections, "", true, "from one client:");
  std::printf("%d uploads of %zu bytes, each left unfinished 2 bytes before its end\n", uploads, kMaxUploadContent);
  const bool bodies = BodyFlood(api.Port(), uploads);
  return sameSite && otherSite && oneClient && bodies ? 0 : 1;
}
