#pragma once
// Hostile clients of an HTTP server on loopback, each from a loopback address of its own and on a
// thread of its own. Each keeps connections open (as many as the server allows one address, unless
// told): some of them announce bodies (job uploads and commands, up to the address's whole share
// of the bodies' budget) and send a few bytes of them now and then (one byte every 25 seconds,
// unless told: a body that stalls, or one that keeps coming slowly); the others stay idle and send
// nothing. Whatever ends a connection (the server's head timeout, a refusal, the server making
// room), it is opened again at once.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

struct HostileSettings {
  unsigned short Port = 0;
  // The client addresses, one thread each ("127.0.0.2", ...).
  std::vector<std::string> Addresses;
  std::size_t ConnectionsPerAddress = 128;
  // Each address announces uploads of these lengths and this many commands of the command length.
  std::vector<std::size_t> Uploads;
  std::size_t Commands = 0;
  std::size_t CommandLength = 0;
  // Every this while, each body gets this many more bytes.
  std::chrono::milliseconds ByteInterval = std::chrono::seconds(25);
  std::size_t BytesEachTime = 1;
};

// What the clients of all addresses saw.
struct HostileCounts {
  long Opened = 0;
  long BodiesAnnounced = 0;
  long Refused503 = 0;  // bodies answered 503 before they were read
  long GaveWay = 0;  // bodies that gave way to another upload, furthest from their end
  long OtherAnswers = 0;
  long ClosedIdle = 0;  // idle connections the server closed
  long ClosedBodies = 0;  // bodies the server ended unanswered
};

class HostileClients {
 public:
  explicit HostileClients(const HostileSettings& settings);
  // Stops the threads and closes every connection.
  ~HostileClients();

  HostileClients(const HostileClients&) = delete;
  HostileClients& operator=(const HostileClients&) = delete;

  HostileCounts Counts() const;

 private:
  struct Counters {
    std::atomic<long> Opened{0};
    std::atomic<long> BodiesAnnounced{0};
    std::atomic<long> Refused503{0};
    std::atomic<long> GaveWay{0};
    std::atomic<long> OtherAnswers{0};
    std::atomic<long> ClosedIdle{0};
    std::atomic<long> ClosedBodies{0};
  };

  void Run(const std::string& address);

  const HostileSettings settings_;
  std::atomic<bool> running_{true};
  Counters counters_;
  std::vector<std::thread> threads_;
};
