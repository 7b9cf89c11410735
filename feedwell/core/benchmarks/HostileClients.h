#pragma once
// Hostile clients of an HTTP server on loopback, each from a loopback address of its own and on a
// thread of its own. Each keeps as many connections open as the server allows one address: some of
// them announce bodies (a job upload and commands, the address's whole share of the bodies' budget)
// and send one byte of them every 25 seconds; the others stay idle and send nothing. Whatever ends
// a connection (the server's head timeout, a refusal, the server making room), it is opened again
// at once.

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
  // Each address announces one upload of this length and this many commands of the command length.
  std::size_t UploadLength = 0;
  std::size_t Commands = 0;
  std::size_t CommandLength = 0;
  std::chrono::seconds ByteInterval{25};
};

// What the clients of all addresses saw.
struct HostileCounts {
  long Opened = 0;
  long BodiesAnnounced = 0;
  long Refused503 = 0;  // bodies answered 503 before they were read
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
