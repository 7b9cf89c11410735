/*
 * Keeps a set of loopback connections open against a server, one thread per client address, and
 * tallies how each connection ends. The constructor starts a thread running Run for each address,
 * and the destructor stops and joins them. Each thread owns its sockets and epoll instance, so the
 * threads share just the constant settings, the atomic stop flag and the atomic counters. A
 * connection goes from connecting to head sent to trickling bytes, and an answer or a close sends
 * it back to the start.
 */
#include "feedwell/core/benchmarks/HostileClients.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

using Clock = std::chrono::steady_clock;

struct Slot {
  int Socket = -1;
  bool Connecting = false;
  // Empty for an idle connection; else the head of its body and the body's first byte.
  std::string Head;
  // Means something only once the head is sent; idle slots never use it.
  Clock::time_point NextByte;
};

std::string BodyHead(const std::string& path, const std::string& type, std::size_t length, unsigned short port) {
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nContent-Type: " + type +
         "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n-";
}

}  // namespace

HostileClients::HostileClients(const HostileSettings& settings) : settings_(settings) {
  for (const std::string& address : settings_.Addresses) threads_.emplace_back([this, address] { Run(address); });
}

// Each thread sees the flag after its current epoll wait, which lasts at most 100 ms.
HostileClients::~HostileClients() {
  running_ = false;
  for (auto& thread : threads_) thread.join();
}

// Counters are read one by one while the threads run, so the figures may be slightly out of step
// with each other.
HostileCounts HostileClients::Counts() const {
  HostileCounts counts;
  counts.Opened = counters_.Opened;
  counts.BodiesAnnounced = counters_.BodiesAnnounced;
  counts.Refused503 = counters_.Refused503;
  counts.GaveWay = counters_.GaveWay;
  counts.OtherAnswers = counters_.OtherAnswers;
  counts.ClosedIdle = counters_.ClosedIdle;
  counts.ClosedBodies = counters_.ClosedBodies;
  return counts;
}

void HostileClients::Run(const std::string& address) {
  std::vector<Slot> slots(settings_.ConnectionsPerAddress);
  const std::size_t uploads = settings_.Uploads.size();
  // Uploads take the first slots, commands the next, and the rest stay idle: with 128 slots, 1
  // upload and 3 commands, slots 4 to 127 are idle.
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (i < uploads) {
      slots[i].Head = BodyHead("/api/toolpath", "multipart/form-data; boundary=B", settings_.Uploads[i], settings_.Port);
    } else if (i < uploads + settings_.Commands) {
      slots[i].Head = BodyHead("/api/command", "application/json", settings_.CommandLength, settings_.Port);
    }
  }
  const std::string more(settings_.BytesEachTime, '-');
  // The port stays 0, so the system picks a source port and just the address is fixed.
  sockaddr_in own{};
  own.sin_family = AF_INET;
  ::inet_pton(AF_INET, address.c_str(), &own.sin_addr);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(settings_.Port);
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int epoll = ::epoll_create1(EPOLL_CLOEXEC);

  auto open = [&](std::size_t index) {
    Slot& slot = slots[index];
    // Closing also takes the old socket out of the epoll set, so the new one is added, not
    // modified.
    if (slot.Socket >= 0) ::close(slot.Socket);
    slot.Socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (slot.Socket < 0) return;
    ::bind(slot.Socket, reinterpret_cast<const sockaddr*>(&own), sizeof own);
    const int connected = ::connect(slot.Socket, reinterpret_cast<const sockaddr*>(&server), sizeof server);
    slot.Connecting = connected != 0;
    ++counters_.Opened;
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP | (slot.Connecting ? EPOLLOUT : 0u);
    event.data.u64 = index;
    ::epoll_ctl(epoll, EPOLL_CTL_ADD, slot.Socket, &event);
  };
  auto sendHead = [&](Slot& slot) {
    if (slot.Head.empty()) return;
    ::send(slot.Socket, slot.Head.data(), slot.Head.size(), MSG_NOSIGNAL);
    ++counters_.BodiesAnnounced;
    slot.NextByte = Clock::now() + settings_.ByteInterval;
  };

  for (std::size_t i = 0; i < slots.size(); ++i) {
    open(i);
    if (!slots[i].Connecting) sendHead(slots[i]);
  }
  epoll_event events[256];
  // A quarter of the interval, kept within 1 to 100 ms: 100 ms gives 25 ms, 25 s gives 100 ms.
  const int wait = static_cast<int>(std::clamp<long long>(settings_.ByteInterval.count() / 4, 1, 100));
  while (running_) {
    const int ready = ::epoll_wait(epoll, events, 256, wait);
    for (int e = 0; e < ready; ++e) {
      const std::size_t index = events[e].data.u64;
      Slot& slot = slots[index];
      if (slot.Connecting && (events[e].events & EPOLLOUT) != 0) {
        int failure = 0;
        socklen_t size = sizeof failure;
        ::getsockopt(slot.Socket, SOL_SOCKET, SO_ERROR, &failure, &size);
        if (failure != 0) {
          open(index);
          continue;
        }
        slot.Connecting = false;
        // Stops watching for writability: a connected socket is nearly always writable, and
        // level-triggered epoll would wake the loop without pause.
        epoll_event event{};
        event.events = EPOLLIN | EPOLLRDHUP;
        event.data.u64 = index;
        ::epoll_ctl(epoll, EPOLL_CTL_MOD, slot.Socket, &event);
        sendHead(slot);
        continue;
      }
      // An answer (a refusal) or the end: either way the connection is made again.
      char buffer[4096];
      const ssize_t count = ::recv(slot.Socket, buffer, sizeof buffer, MSG_DONTWAIT);
      if (count < 0 && errno == EAGAIN) continue;
      if (count > 0) {
        const std::string answer(buffer, static_cast<std::size_t>(count));
        ++(answer.compare(0, 12, "HTTP/1.1 503") != 0                   ? counters_.OtherAnswers
           : answer.find("the longest of the bodies") != std::string::npos ? counters_.GaveWay
                                                                           : counters_.Refused503);
      } else {
        // Zero is an orderly close; a negative count here is an error such as a reset.
        ++(slot.Head.empty() ? counters_.ClosedIdle : counters_.ClosedBodies);
      }
      open(index);
      if (!slots[index].Connecting) sendHead(slots[index]);
    }
    const Clock::time_point now = Clock::now();
    for (Slot& slot : slots) {
      // With a 100 ms interval, a send due at 1000 but made at 1030 is next due at 1100, not 1130.
      // After a long stall, the backlog is capped at one interval before now.
      if (slot.Head.empty() || slot.Connecting || slot.Socket < 0 || now < slot.NextByte) continue;
      ::send(slot.Socket, more.data(), more.size(), MSG_NOSIGNAL);
      // Late wakes are made up for, so that the pace holds on average.
      slot.NextByte = std::max(slot.NextByte + settings_.ByteInterval, now - settings_.ByteInterval);
    }
  }
  for (Slot& slot : slots) {
    if (slot.Socket >= 0) ::close(slot.Socket);
  }
  ::close(epoll);
}
