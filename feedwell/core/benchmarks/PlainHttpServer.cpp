/*
 * Serves one prebuilt answer from threads that each run Serve with an epoll set and connections of
 * their own. The constructor starts them last, once the socket, the eventfd and answer_ are set;
 * these are all they share, and answer_ no longer changes, so no lock is needed. The destructor
 * signals the eventfd, joins the threads and only then closes both descriptors.
 */
#include "feedwell/core/benchmarks/PlainHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <unordered_map>

namespace {

// Sends all of text on a socket whose peer reads it promptly (a benchmark client).
void SendAll(int socket, const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    // MSG_NOSIGNAL turns a closed peer into an error here instead of a SIGPIPE that would end the
    // process. A full socket buffer is retried at once, which holds this thread until the peer
    // reads.
    const ssize_t count = ::send(socket, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (count < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (count <= 0) return;
    sent += static_cast<std::size_t>(count);
  }
}

}  // namespace

PlainHttpServer::PlainHttpServer(int threads, std::size_t bodyBytes) {
  std::string body = "{\n    \"x\": \"0\",\n    \"y\": \"0\",\n    \"z\": \"0\",\n    \"padding\": \"";
  // The opening is 60 bytes and the closing 4, so 384 asks for 320 dots; 64 or less gives the bare
  // 64 bytes.
  body.append(bodyBytes > body.size() + 4 ? bodyBytes - body.size() - 4 : 0, '.');
  body += "\"\n}\n";
  answer_ = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\nContent-Type: application/json\r\n\r\n" + body;

  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Binding to port 0 lets the kernel choose, and getsockname reads its choice back into address.
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, SOMAXCONN) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("the plain server cannot listen");
  }
  port_ = ntohs(address.sin_port);
  stop_ = ::eventfd(0, EFD_CLOEXEC);
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Serve(); });
}

PlainHttpServer::~PlainHttpServer() {
  const std::uint64_t one = 1;
  // No thread reads the eventfd, so it stays readable and wakes every level-triggered epoll set,
  // however many there are.
  if (::write(stop_, &one, sizeof one) < 0) std::terminate();
  for (auto& thread : threads_) thread.join();
  ::close(stop_);
  ::close(listener_);
}

void PlainHttpServer::Serve() {
  const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
  epoll_event event{};
  event.events = EPOLLIN | EPOLLEXCLUSIVE;
  event.data.fd = listener_;
  ::epoll_ctl(epoll, EPOLL_CTL_ADD, listener_, &event);
  event.events = EPOLLIN;
  event.data.fd = stop_;
  ::epoll_ctl(epoll, EPOLL_CTL_ADD, stop_, &event);

  std::unordered_map<int, std::string> pending;  // each connection's bytes after its last whole head
  epoll_event events[64];
  for (;;) {
    const int ready = ::epoll_wait(epoll, events, 64, -1);
    for (int e = 0; e < ready; ++e) {
      const int fd = events[e].data.fd;
      if (fd == stop_) {
        for (const auto& entry : pending) ::close(entry.first);
        ::close(epoll);
        return;
      }
      if (fd == listener_) {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        // Several threads may wake for one connection; the non-blocking accept fails for the late
        // ones instead of holding them.
        if (client < 0) continue;
        const int on = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        event.events = EPOLLIN;
        event.data.fd = client;
        ::epoll_ctl(epoll, EPOLL_CTL_ADD, client, &event);
        // Makes an empty entry before the first byte comes, so that stopping closes idle
        // connections too.
        pending[client];
        continue;
      }
      char buffer[16384];
      const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
      if (count < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      std::string& text = pending[fd];
      if (count <= 0) {
        pending.erase(fd);
        ::close(fd);
        continue;
      }
      text.append(buffer, static_cast<std::size_t>(count));
      std::string answers;
      // Two heads and half a third in one read give two answers, sent together; the half waits in
      // pending for its rest.
      for (auto end = text.find("\r\n\r\n"); end != std::string::npos; end = text.find("\r\n\r\n")) {
        text.erase(0, end + 4);
        answers += answer_;
      }
      SendAll(fd, answers);
    }
  }
}
