/*
 * Drives HTTP requests over loopback for a set time and reduces the measured latencies to a rate
 * and a 99th percentile. RunHttpLoad splits the connections among threads, and each thread runs a
 * LoadThread that fills its own ThreadResult, so no locking is needed before the join. Within a
 * thread, Open connects and asks, Receive collects bytes until WholeAnswer finds a complete
 * answer, and Ask then sends the next request. A broken connection goes back to Open.
 */
#include "feedwell/core/benchmarks/HttpLoad.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Client {
  int Socket = -1;
  std::string Received;
  Clock::time_point Asked;
};

struct ThreadResult {
  std::vector<double> LatenciesMs;
  long Failures = 0;
};

int Connect(unsigned short port) {
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Without this, Nagle's algorithm could hold back a small segment and add its delay to the
  // measured latency.
  const int on = 1;
  ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(socket);
    return -1;
  }
  return socket;
}

// The length of the first whole answer in text, 0 while it is incomplete.
std::size_t WholeAnswer(const std::string& text) {
  const auto headEnd = text.find("\r\n\r\n");
  if (headEnd == std::string::npos) return 0;
  std::size_t length = 0;
  const auto field = text.find("Content-Length: ");
  // The field counts only inside the head, so the same text in a body is ignored; 16 is the length
  // of the name with its colon and space. Without the field the answer ends at the blank line.
  if (field != std::string::npos && field < headEnd) length = std::strtoul(text.c_str() + field + 16, nullptr, 10);
  // With the blank line's "\r\n\r\n" found at 34 and a Content-Length of 5, the answer is 34 + 4 +
  // 5 = 43 bytes long.
  const std::size_t total = headEnd + 4 + length;
  return text.size() >= total ? total : 0;
}

class LoadThread {
 public:
  LoadThread(const HttpLoadSettings& settings, int connections, Clock::time_point end)
      : settings_(settings), clients_(static_cast<std::size_t>(connections)), end_(end) {}

  void Run(ThreadResult& result) {
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    for (std::size_t i = 0; i < clients_.size(); ++i) Open(i, result);
    epoll_event events[64];
    while (Clock::now() < end_) {
      // The 10 ms limit lets the loop notice the end time even when no answer arrives.
      const int ready = ::epoll_wait(epoll_, events, 64, 10);
      for (int e = 0; e < ready; ++e) Receive(events[e].data.u64, result);
    }
    for (Client& client : clients_) ::close(client.Socket);
    ::close(epoll_);
  }

 private:
  void Open(std::size_t index, ThreadResult& result) {
    Client& client = clients_[index];
    if (client.Socket >= 0) ::close(client.Socket);
    // Drops the bytes of a half-received answer, which would otherwise be taken for the start of
    // the next one.
    client = Client();
    while ((client.Socket = Connect(settings_.Port)) < 0 && Clock::now() < end_) {
      ++result.Failures;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (client.Socket < 0) return;
    epoll_event event{};
    // Level-triggered: what one recv leaves unread is reported again by the next epoll_wait.
    event.events = EPOLLIN;
    event.data.u64 = index;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, client.Socket, &event);
    Ask(index, result);
  }

  void Ask(std::size_t index, ThreadResult& result) {
    Client& client = clients_[index];
    // Taken before the send, so the latency includes the time spent sending.
    client.Asked = Clock::now();
    const ssize_t sent = ::send(client.Socket, settings_.Request.data(), settings_.Request.size(), MSG_NOSIGNAL);
    if (sent != static_cast<ssize_t>(settings_.Request.size())) {
      ++result.Failures;
      Open(index, result);
    }
  }

  void Receive(std::size_t index, ThreadResult& result) {
    Client& client = clients_[index];
    char buffer[16384];
    const ssize_t count = ::recv(client.Socket, buffer, sizeof buffer, MSG_DONTWAIT);
    if (count < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (count <= 0) {
      ++result.Failures;
      return Open(index, result);
    }
    client.Received.append(buffer, static_cast<std::size_t>(count));
    const std::size_t whole = WholeAnswer(client.Received);
    if (whole == 0) return;
    if (client.Received.compare(0, 12, "HTTP/1.1 200") != 0) {
      ++result.Failures;
    } else {
      result.LatenciesMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - client.Asked).count());
    }
    // Removes just the finished answer; the next one must start at the front of the buffer.
    client.Received.erase(0, whole);
    Ask(index, result);
  }

  const HttpLoadSettings& settings_;
  std::vector<Client> clients_;
  const Clock::time_point end_;
  int epoll_ = -1;
};

}  // namespace

HttpLoadResult RunHttpLoad(const HttpLoadSettings& settings) {
  const int threads = std::max(1, settings.Threads);
  std::vector<ThreadResult> results(static_cast<std::size_t>(threads));
  std::vector<std::thread> running;
  const auto start = Clock::now();
  const auto end = start + settings.Duration;
  for (int t = 0; t < threads; ++t) {
    // The remainder goes to the first threads: 64 connections on 3 threads become 22, 21 and 21.
    const int connections = settings.Connections / threads + (t < settings.Connections % threads ? 1 : 0);
    // The reference stays valid because results has its full size before the first thread starts
    // and is never resized.
    running.emplace_back([&settings, connections, end, &result = results[static_cast<std::size_t>(t)]] {
      LoadThread(settings, connections, end).Run(result);
    });
  }
  for (auto& thread : running) thread.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

  std::vector<double> latencies;
  HttpLoadResult total;
  for (const ThreadResult& result : results) {
    latencies.insert(latencies.end(), result.LatenciesMs.begin(), result.LatenciesMs.end());
    total.Failures += result.Failures;
  }
  total.Answers = static_cast<long>(latencies.size());
  total.AnswersPerSecond = latencies.size() / seconds;
  if (!latencies.empty()) {
    // For 200 latencies this is index 198, the second largest; the index stays below the size for
    // any non-empty list.
    const auto p99 = latencies.begin() + static_cast<long>(latencies.size() * 99 / 100);
    std::nth_element(latencies.begin(), p99, latencies.end());
    total.P99Milliseconds = *p99;
  }
  return total;
}

void PrintHttpLoad(const char* name, const HttpLoadResult& result) {
  std::printf("  %-26s %9.0f requests/s, p99 latency %7.3f ms, %ld failed\n", name, result.AnswersPerSecond,
              result.P99Milliseconds, result.Failures);
}
