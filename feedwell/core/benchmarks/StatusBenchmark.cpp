// Load on the HTTP status route beside a plain server in the same run: keep-alive connections on
// loopback (64 over 4 client threads, as wrk runs) ask Feedwell's /api/status while the machine
// state is published ten times a second, as the poll does; then the same load goes to a plain
// server that answers a fixed 384-byte JSON body (the built-in one, or any server on a port of this
// machine, such as nginx). Rounds alternate between the two. Prints requests per second and the
// 99th percentile latency of each, and Feedwell's against the plain server's.
//
// Goals: at least half the plain server's requests per second, a 99th percentile no worse than
// twice its.
//
//   feedwell_status_benchmark [--connections N] [--threads N] [--seconds N] [--rounds N]
//                             [--peer-port PORT [--peer-path PATH]]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "feedwell/core/benchmarks/HttpLoad.h"
#include "feedwell/core/benchmarks/LoopbackApi.h"
#include "feedwell/core/benchmarks/PlainHttpServer.h"
#include "feedwell/core/ipc/MachineStateMemory.h"

namespace {

struct Options {
  int Connections = 64;
  int Threads = 4;
  int Seconds = 10;
  int Rounds = 2;
  unsigned short PeerPort = 0;
  std::string PeerPath = "/";
};

bool ReadOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const char* value = argv[i + 1];
    if (name == "--connections") options.Connections = std::atoi(value);
    else if (name == "--threads") options.Threads = std::atoi(value);
    else if (name == "--seconds") options.Seconds = std::atoi(value);
    else if (name == "--rounds") options.Rounds = std::atoi(value);
    else if (name == "--peer-port") options.PeerPort = static_cast<unsigned short>(std::atoi(value));
    else if (name == "--peer-path") options.PeerPath = value;
    else return false;
  }
  return argc % 2 == 1 && options.Connections > 0 && options.Threads > 0 && options.Seconds > 0 && options.Rounds > 0;
}

std::string Get(const std::string& path, unsigned short port) {
  return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ReadOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: %s [--connections N] [--threads N] [--seconds N] [--rounds N] [--peer-port PORT "
                 "[--peer-path PATH]]\n",
                 argv[0]);
    return 2;
  }

  const LoopbackApi api;
  if (!api.Ready()) return 1;

  std::unique_ptr<PlainHttpServer> plain;
  if (options.PeerPort == 0) {
    plain = std::make_unique<PlainHttpServer>(4, 384);
    options.PeerPort = plain->Port();
  }

  std::atomic<bool> publishing{true};
  std::thread publisher([&] {
    MachineState state;
    for (int tick = 0; publishing; ++tick) {
      state.MachinePosition = geVector3(tick * 0.1, -tick * 0.2, 1.5);
      PublishMachineState(state);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });

  std::printf("%d keep-alive connections over %d client threads, %d s per run\n", options.Connections,
              options.Threads, options.Seconds);
  HttpLoadSettings load;
  load.Threads = options.Threads;
  load.Connections = options.Connections;
  load.Duration = std::chrono::seconds(options.Seconds);
  HttpLoadResult ours;
  HttpLoadResult peer;
  long failures = 0;
  for (int round = 1; round <= options.Rounds; ++round) {
    load.Port = api.Port();
    load.Request = Get("/api/status", api.Port());
    ours = RunHttpLoad(load);
    load.Port = options.PeerPort;
    load.Request = Get(options.PeerPath, options.PeerPort);
    peer = RunHttpLoad(load);
    std::printf("Round %d\n", round);
    PrintHttpLoad("feedwell /api/status", ours);
    PrintHttpLoad(plain ? "plain server (built in)" : "plain server (given port)", peer);
    std::printf("  requests/s %.2f of the plain server's (goal 0.50), p99 %.2f times its (goal 2.00 at most)\n",
                ours.AnswersPerSecond / peer.AnswersPerSecond, ours.P99Milliseconds / peer.P99Milliseconds);
    failures += ours.Failures;
  }
  publishing = false;
  publisher.join();
  return failures == 0 ? 0 : 1;
}
