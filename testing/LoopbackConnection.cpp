/*
 * A TCP client for the loopback address, with small parsers for HTTP answers. All receiving goes
 * through ReadMore, which appends to pending_; ReadResponse cuts one answer off the front and
 * leaves the rest, so that several answers on one connection can be read in turn. Once the peer
 * has closed or a receive has failed, closed_ stays set and nothing more is received.
 */
#include "testing/LoopbackConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include <boost/algorithm/string/predicate.hpp>

#include "testing/Slowdown.h"

namespace {

// The offset just past the blank line, which is also the length of the head: 19 for "HTTP/1.1 200
// OK\r\n\r\n".
std::string::size_type HeadEnd(const std::string& text) {
  const auto end = text.find("\r\n\r\n");
  return end == std::string::npos ? end : end + 4;
}

// Content-Length of a head, or -1 when it has none.
long long ContentLengthOf(const std::string& head) {
  const std::string value = HeaderOf(head, "Content-Length");
  return value.empty() ? -1 : std::atoll(value.c_str());
}

}  // namespace

LoopbackConnection::LoopbackConnection(unsigned short port, int receiveBuffer, const char* from) {
  socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket_ < 0) throw std::runtime_error("socket failed");
  // Has to come before connect, because TCP settles its window scaling in the handshake.
  if (receiveBuffer > 0) ::setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  if (from != nullptr) {
    sockaddr_in own{};
    own.sin_family = AF_INET;
    // The port stays 0, so the system picks a free one and only the source address is fixed.
    if (::inet_pton(AF_INET, from, &own.sin_addr) != 1 ||
        ::bind(socket_, reinterpret_cast<const sockaddr*>(&own), sizeof own) != 0) {
      ::close(socket_);
      throw std::runtime_error(std::string("cannot connect from ") + from);
    }
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(socket_);
    // The destructor does not run when the constructor throws, hence the close just before.
    throw std::runtime_error("connect failed");
  }
}

LoopbackConnection::~LoopbackConnection() { ::close(socket_); }

bool LoopbackConnection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the test program.
    const ssize_t sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

void LoopbackConnection::ShutdownSend() { ::shutdown(socket_, SHUT_WR); }

bool LoopbackConnection::ReadMore(std::chrono::steady_clock::time_point deadline, std::size_t most) {
  if (closed_) return false;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  // A negative timeout would make poll wait without end.
  if (left.count() <= 0) return false;
  pollfd descriptor{socket_, POLLIN, 0};
  const int ready = ::poll(&descriptor, 1, static_cast<int>(left.count()));
  if (ready <= 0) return false;
  char buffer[64 * 1024];
  const ssize_t received = ::recv(socket_, buffer, std::min(most, sizeof buffer), 0);
  // Zero is the peer's orderly end, a negative value an error. The timeouts above leave closed_
  // alone, which lets WaitForClose tell them from a close.
  if (received <= 0) {
    closed_ = true;
    return false;
  }
  pending_.append(buffer, static_cast<size_t>(received));
  return true;
}

std::string LoopbackConnection::ReadResponse(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + ForThisBuild(limit);
  while (HeadEnd(pending_) == std::string::npos) {
    // The result is empty on a timeout or a close, but the bytes that did arrive stay in pending_.
    if (!ReadMore(deadline)) return {};
  }
  const auto headEnd = HeadEnd(pending_);
  const long long length = ContentLengthOf(pending_.substr(0, headEnd));
  // Without a Content-Length the answer ends with its head. A head of 40 bytes and a length of 5
  // make 45.
  const size_t total = headEnd + static_cast<size_t>(length < 0 ? 0 : length);
  while (pending_.size() < total) {
    if (!ReadMore(deadline)) return {};
  }
  std::string answer = pending_.substr(0, total);
  pending_.erase(0, total);
  return answer;
}

std::size_t LoopbackConnection::ReadSome(std::size_t most, std::chrono::milliseconds limit) {
  const std::size_t before = pending_.size();
  // Receives once at most, with the limit as given, not adjusted for this build. The bytes stay in
  // pending_ for a later ReadResponse.
  ReadMore(std::chrono::steady_clock::now() + limit, most);
  return pending_.size() - before;
}

bool LoopbackConnection::WaitForClose(std::string& received, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + ForThisBuild(limit);
  while (ReadMore(deadline)) {
  }
  received = pending_;
  pending_.clear();
  return closed_;
}

int StatusOf(const std::string& answer) {
  // Twelve characters reach to the end of the status in "HTTP/1.1 200", whose digits begin at
  // offset 9.
  if (!boost::algorithm::starts_with(answer, "HTTP/1.") || answer.size() < 12) return 0;
  return std::atoi(answer.substr(9, 3).c_str());
}

std::string BodyOf(const std::string& answer) {
  const auto end = HeadEnd(answer);
  return end == std::string::npos ? std::string() : answer.substr(end);
}

std::string HeaderOf(const std::string& answer, const std::string& name) {
  const auto headEnd = answer.find("\r\n\r\n");
  size_t start = answer.find("\r\n");
  // Beginning at the first line end skips the status line, and stopping at headEnd keeps the body
  // out of the search.
  while (start != std::string::npos && start < headEnd) {
    start += 2;
    const size_t end = answer.find("\r\n", start);
    const std::string line = answer.substr(start, end - start);
    const auto colon = line.find(':');
    if (colon != std::string::npos && boost::algorithm::iequals(line.substr(0, colon), name)) {
      const auto value = line.find_first_not_of(' ', colon + 1);
      return value == std::string::npos ? std::string() : line.substr(value);
    }
    start = end;
  }
  return {};
}
