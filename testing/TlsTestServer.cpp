/*
 * Serves TLS connections to a test, one at a time, and records what they asked. The constructor
 * sets up the context and the listening socket before it starts the thread, so Port is valid on
 * return and setup errors reach the caller. Run accepts connections and hands each socket to
 * Serve, which goes through Handshake, ReadRequest and the chosen behaviour. Polls and socket
 * time-outs are short and Retry checks stop_, which lets the destructor join the thread. mutex_
 * guards requests_, which the test's thread reads.
 */
#include "testing/TlsTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace {

const int kPollMilliseconds = 50;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("TLS test server: ") + what);
}

// True when the socket has something to read (or was closed) within one poll interval.
bool Readable(int socket) {
  pollfd entry{socket, POLLIN, 0};
  return ::poll(&entry, 1, kPollMilliseconds) > 0;
}

}  // namespace

// The value of the request head's Content-Length, 0 without one.
std::size_t ContentLength(const std::string& head) {
  // The leading line end keeps a longer name such as "x-content-length" from matching. Lowering
  // keeps the length, so the position found also fits head, and the value starts 17 characters on.
  static const char kName[] = "\r\ncontent-length:";
  std::string lower = head;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::size_t name = lower.find(kName);
  return name == std::string::npos ? 0 : std::strtoul(head.c_str() + name + sizeof kName - 1, nullptr, 10);
}

TlsTestServer::TlsTestServer(const ServerCertificate& certificate, Behaviour behaviour, std::string answer)
    : TlsTestServer(certificate, behaviour, std::vector<std::string>{std::move(answer)}) {}

TlsTestServer::TlsTestServer(const ServerCertificate& certificate, Behaviour behaviour,
                             std::vector<std::string> answers)
    : behaviour_(behaviour), answers_(std::move(answers)) {
  // A client that hangs up must not end the test process through a write to its socket.
  std::signal(SIGPIPE, SIG_IGN);
  context_ = SSL_CTX_new(TLS_server_method());
  Check(context_ != nullptr, "context");
  Check(SSL_CTX_use_certificate_chain_file(context_, certificate.certificateFile.string().c_str()) == 1,
        "certificate");
  Check(SSL_CTX_use_PrivateKey_file(context_, certificate.keyFile.string().c_str(), SSL_FILETYPE_PEM) == 1,
        "key");

  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  Check(listener_ >= 0, "socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  Check(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "bind");
  Check(::listen(listener_, 16) == 0, "listen");
  socklen_t length = sizeof address;
  // Port 0 made the system choose; this reads its choice back.
  Check(::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0, "getsockname");
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Run(); });
}

TlsTestServer::~TlsTestServer() {
  // The thread uses the listener and the context, so it must have ended before they are released.
  stop_ = true;
  thread_.join();
  ::close(listener_);
  SSL_CTX_free(context_);
}

std::vector<std::string> TlsTestServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void TlsTestServer::Run() {
  while (!stop_) {
    if (!Readable(listener_)) continue;
    const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) continue;
    // Short socket time-outs let every blocking step look at the stop flag.
    timeval timeout{0, kPollMilliseconds * 1000};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    Serve(socket);
    ::close(socket);
  }
}

void TlsTestServer::Serve(int socket) {
  if (behaviour_ == Behaviour::Silent) return WaitForClose(socket);
  SSL* ssl = SSL_new(context_);
  SSL_set_fd(ssl, socket);
  if (Handshake(ssl)) {
    const std::string request = ReadRequest(ssl);
    std::string answer;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Indexed by the requests recorded so far: with answers A and B the first gets A, the second
      // and third B. A connection that fails its handshake uses up none. The empty case is handled
      // apart because size() - 1 would wrap.
      answer = answers_.empty() ? std::string() : answers_[std::min(requests_.size(), answers_.size() - 1)];
      requests_.push_back(request);
    }
    switch (behaviour_) {
      case Behaviour::Answer:
        if (WriteAll(ssl, answer)) SSL_shutdown(ssl);
        break;
      case Behaviour::AnswerWithoutCloseNotify:
        WriteAll(ssl, answer);
        break;
      case Behaviour::NoAnswer:
        WaitForClose(socket);
        break;
      case Behaviour::Endless: {
        const std::string chunk(16384, 'x');
        for (bool ok = WriteAll(ssl, answer); ok && !stop_;) ok = WriteAll(ssl, chunk);
        break;
      }
      case Behaviour::Silent:
        break;
    }
  }
  SSL_free(ssl);
  // SSL_get_error looks at the thread's error queue, so errors left by this connection could be
  // misread on the next.
  ERR_clear_error();
}

bool TlsTestServer::Handshake(SSL* ssl) {
  for (;;) {
    const int result = SSL_accept(ssl);
    if (result == 1) return true;
    if (!Retry(ssl, result)) return false;
  }
}

std::string TlsTestServer::ReadRequest(SSL* ssl) {
  std::string request;
  char buffer[4096];
  for (;;) {
    const std::size_t headEnd = request.find("\r\n\r\n");
    // With headEnd at 100 and a Content-Length of 5, the request is complete at 109 bytes.
    if (headEnd != std::string::npos &&
        request.size() >= headEnd + 4 + ContentLength(request.substr(0, headEnd + 2))) {
      return request;
    }
    const int result = SSL_read(ssl, buffer, sizeof buffer);
    if (result > 0) {
      request.append(buffer, static_cast<std::size_t>(result));
    } else if (!Retry(ssl, result)) {
      return request;
    }
  }
}

bool TlsTestServer::WriteAll(SSL* ssl, const std::string& data) {
  std::size_t written = 0;
  while (written < data.size()) {
    // After a retry the same pointer and length are passed again, as OpenSSL demands of a repeated
    // write.
    const int result = SSL_write(ssl, data.data() + written, static_cast<int>(data.size() - written));
    if (result > 0) {
      written += static_cast<std::size_t>(result);
    } else if (!Retry(ssl, result)) {
      return false;
    }
  }
  return true;
}

void TlsTestServer::WaitForClose(int socket) {
  char buffer[4096];
  while (!stop_) {
    if (!Readable(socket)) continue;
    // Data is read and dropped, since the close shows as a result of 0 only once what came before
    // it is consumed.
    const ssize_t result = ::recv(socket, buffer, sizeof buffer, 0);
    if (result == 0 || (result < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return;
  }
}

bool TlsTestServer::Retry(SSL* ssl, int result) const {
  // A socket time-out shows up as WANT_READ or WANT_WRITE, so the callers' loops come round about
  // every 50 ms and end once stop_ is set.
  const int error = SSL_get_error(ssl, result);
  return !stop_ && (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE);
}
