// What a pendant on the network costs the whole program: the feedwell executable with its window on
// a private X server and its HTTP API on (in a network of its own, so that its fixed port is free),
// connected to the Grbl 1.1 fake at rest on a link paced like 115200 baud. The pendant asks for a
// jog of the window's step (0.05 mm) ten times a second, +X and -X in turn, over one kept-alive
// connection; its simple peer, a program of its own run in turn with it, only reads the status
// (GET /api/status) at the same rate. Prints the processor time of every thread of the program as
// a share of one core while the pendant runs, and over as long a time once it has stopped.
//
// Each jog that the machine takes moves it, and the window shows that: the position, the state,
// and the controls that a moving machine does not take, disabled while it moves and enabled again
// once it is at rest. A jog at the machine file's rate takes the fake 2.5 ms, so that few status
// reports see it; --jog-ms makes each jog last as long as on a machine that accelerates (about
// 150 ms for such a step), and every one is seen.
//
// Goal: the jogs cost at most 2 % of a core, held as at most 8 times what the status alone costs
// (0.25 % on the machine it was set on), so that a machine on which drawing costs more does not
// fail it; and once the pendant stops, the program costs what the peer's does after its own
// (within 1.5 times).
//
//   feedwell_pendant_benchmark [--seconds N] [--rounds N] [--jog-ms N]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "feedwell/controllers/MachineState.h"
#include "feedwell/core/ipc/MachineStateMemory.h"
#include "testing/GrblFake.h"
#include "testing/LoopbackConnection.h"
#include "testing/OtherUser.h"
#include "testing/PrivateNetwork.h"
#include "testing/ProcessorTime.h"
#include "testing/wx/ProgramOnPrivateDisplay.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned short kApiPort = 8080;
constexpr auto kPendantPeriod = std::chrono::milliseconds(100);
// The window's first jog step, in millimetres, and the machine file's jog rate (mm/s).
constexpr double kJogStep = 0.05;
constexpr double kJogRate = 20;

struct Options {
  int seconds = 30;
  int rounds = 2;
  int jogMs = 0;  // 0: at the machine file's rate
};

struct Side {
  double during = -1;  // negative when the program did not run as it should
  double after = -1;
  int taken = 0;    // "200 OK"
  int refused = 0;  // "409 Conflict": the machine did not take the jog then (it moved, or had not shown the last)
  int failed = 0;   // anything else
};

double PercentOfACore(double seconds, Clock::duration over) {
  return 100.0 * seconds / std::chrono::duration<double>(over).count();
}

std::string Request(bool jogs, int count) {
  const std::string host = "Host: 127.0.0.1:" + std::to_string(kApiPort) + "\r\n";
  if (!jogs) return "GET /api/status HTTP/1.1\r\n" + host + "\r\n";
  const std::string body = count % 2 == 0 ? R"({"commandName": "JogXPositive"})" : R"({"commandName": "JogXNegative"})";
  return "POST /api/command HTTP/1.1\r\n" + host + "Content-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// One program, one pendant: jogs, or the status alone.
Side RunSide(bool jogs, const Options& options) {
  Side side;
  GrblFake machine(GrblFake::Dialect::Grbl11);
  machine.SetBaudRate(115200);
  const double rate = options.jogMs > 0 ? 1000.0 * kJogStep / options.jogMs : kJogRate;
  ProgramOnPrivateDisplay program(machine.PortName(), "WebInterface=true\n",
                                  "[Dimensions]\nX=300\nY=200\nZ=50\n[Homing]\nEnabled=false\n[Motion]\nJogFeedrate=" +
                                      std::to_string(rate) + "\n");
  std::string error;
  if (!program.Start(FEEDWELL_PROGRAM, {}, error)) {
    std::fprintf(stderr, "no private X server: %s\n", error.c_str());
    return side;
  }
  const auto connectBy = Clock::now() + std::chrono::seconds(30);
  MachineState state;
  std::string notYet;
  while (!(ReadMachineState(state, notYet) == StateReadResult::Read && state.Connected &&
           state.State == MachineStateKind::Idle)) {
    if (Clock::now() > connectBy || !program.IsRunning()) {
      std::fprintf(stderr, "the program did not connect (its output: %s)\n", program.OutputPath().c_str());
      return side;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The start-up's own work (the first paints, the splash's end) is not the pendant's.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  std::unique_ptr<LoopbackConnection> pendant;
  try {
    pendant = std::make_unique<LoopbackConnection>(kApiPort);
  } catch (const std::runtime_error&) {
    std::fprintf(stderr, "the HTTP API does not listen (the program's output: %s)\n", program.OutputPath().c_str());
    return side;
  }

  const std::chrono::seconds duration(options.seconds);
  double before = CpuSecondsOf(program.Pid());
  auto start = Clock::now();
  int count = 0;
  for (auto next = start; next - start < duration; next += kPendantPeriod, ++count) {
    std::this_thread::sleep_until(next);
    if (!pendant->Send(Request(jogs, count))) {
      ++side.failed;
      break;
    }
    const int status = StatusOf(pendant->ReadResponse(std::chrono::seconds(2)));
    ++(status == 200 ? side.taken : status == 409 ? side.refused : side.failed);
  }
  side.during = PercentOfACore(CpuSecondsOf(program.Pid()) - before, Clock::now() - start);
  // What the window still does once the pendant has stopped.
  before = CpuSecondsOf(program.Pid());
  start = Clock::now();
  std::this_thread::sleep_for(duration);
  side.after = PercentOfACore(CpuSecondsOf(program.Pid()) - before, Clock::now() - start);
  if (!program.IsRunning()) side.during = -1;
  return side;
}

void Print(const char* name, const Side& side) {
  std::printf("  %-20s %6.3f %% of a core, %6.3f %% after it; answers: %d taken (200), %d refused (409), %d other\n",
              name, side.during, side.after, side.taken, side.refused, side.failed);
  std::fflush(stdout);
}

bool ReadOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const int value = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--seconds") == 0) options.seconds = value;
    else if (std::strcmp(argv[i], "--rounds") == 0) options.rounds = value;
    else if (std::strcmp(argv[i], "--jog-ms") == 0) options.jogMs = value;
    else return false;
  }
  return argc % 2 == 1 && options.seconds > 0 && options.rounds > 0 && options.jogMs >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ReadOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: %s [--seconds N] [--rounds N] [--jog-ms N]\n", argv[0]);
    return 2;
  }
  // The program listens on its fixed port: in a network of its own, or else on this computer's.
  std::optional<PrivateNetwork> network;
  if (CanStartAsOtherUsers()) {
    network.emplace();
  } else {
    std::printf("(not root: the program listens on this computer's port %u, which must be free)\n", kApiPort);
  }
  std::printf("A pendant on the HTTP API, ten requests a second for %d s, the whole program on the Grbl 1.1 fake; ",
              options.seconds);
  if (options.jogMs > 0) std::printf("each jog lasts %d ms\n", options.jogMs);
  else std::printf("jogs at %.0f mm/s\n", kJogRate);
  double jogs = 0, status = 0, jogsAfter = 0, statusAfter = 0;
  for (int round = 0; round < options.rounds; ++round) {
    const Side jogging = RunSide(true, options);
    Print("jogs", jogging);
    const Side peer = RunSide(false, options);
    Print("status only (peer)", peer);
    if (jogging.during < 0 || peer.during < 0 || jogging.failed > 0 || peer.failed > 0 || jogging.taken == 0) {
      std::printf("  the program did not answer the pendant as it should\n");
      return 1;
    }
    jogs += jogging.during / options.rounds;
    status += peer.during / options.rounds;
    jogsAfter += jogging.after / options.rounds;
    statusAfter += peer.after / options.rounds;
  }
  const double ratio = jogs / status;
  const double afterRatio = jogsAfter / statusAfter;
  std::printf("all %d rounds: the jogs %.3f %% of a core, the status alone %.3f %%: %.2f times (goal at most 8)\n",
              options.rounds, jogs, status, ratio);
  std::printf("  after them %.3f %%, after the status alone %.3f %%: %.2f times (goal at most 1.5)\n", jogsAfter,
              statusAfter, afterRatio);
  return ratio <= 8.0 && afterRatio <= 1.5 ? 0 : 1;
}
