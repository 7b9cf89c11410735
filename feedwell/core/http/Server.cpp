#include "feedwell/core/http/Server.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>

#include "feedwell/core/logging/Logging.h"

namespace WebServerBase {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using Strand = asio::strand<asio::io_context::executor_type>;
using Clock = std::chrono::steady_clock;

// After an error answer the rest of what the client sends is read and dropped for a moment, so
// that closing does not reset the connection before the client has read the answer.
constexpr auto kLingerTime = std::chrono::seconds(1);
constexpr std::size_t kLingerBytes = 1024 * 1024;
// A failing accept (no file descriptors left, for example) is retried after a pause.
constexpr auto kAcceptBackoff = std::chrono::milliseconds(100);
// How long Stop lets the closed connections end their handler before the loop is stopped anyway.
constexpr auto kStopGrace = std::chrono::seconds(5);

struct Route {
  std::string Method;
  std::regex Pattern;  // empty for a default resource
  bool IsDefault = false;
  ResourceFunction Handler;
  std::size_t MaxContent = kDefaultMaxContent;
};

const char* ReasonText(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 505: return "HTTP Version Not Supported";
    default: return "Error";
  }
}

// Writes a flushed part of an answer from inside the handler, which runs on the connection's
// strand with no other operation pending on the socket, and waits until it has gone out or the
// answer's time is up.
class BlockingSink : public ResponseSink {
 public:
  BlockingSink(tcp::socket& socket, std::optional<Clock::time_point> deadline) : socket_(socket), deadline_(deadline) {}

  void Write(const std::string& data) override {
    std::string_view rest(data);
    while (!rest.empty()) {
      const ssize_t sent = ::send(socket_.native_handle(), rest.data(), rest.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent > 0) {
        rest.remove_prefix(static_cast<std::size_t>(sent));
        continue;
      }
      if (sent < 0 && errno == EINTR) continue;
      if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) throw std::runtime_error("write failed");
      int wait = -1;
      if (deadline_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline_ - Clock::now());
        if (left.count() <= 0) throw std::runtime_error("write timed out");
        wait = static_cast<int>(left.count());
      }
      pollfd descriptor{socket_.native_handle(), POLLOUT, 0};
      if (::poll(&descriptor, 1, wait) < 0 && errno != EINTR) throw std::runtime_error("write failed");
    }
  }

 private:
  tcp::socket& socket_;
  std::optional<Clock::time_point> deadline_;
};

}  // namespace

struct Server::Impl {
  class Connection;

  explicit Impl(const ServerSettings& s)
      : settings(s), acceptorStrand(asio::make_strand(io)), acceptor(acceptorStrand), acceptBackoff(acceptorStrand) {}

  void Accept();
  void Stop();
  const Route* FindRoute(Request& request) const;

  ServerSettings settings;
  std::vector<Route> routes;

  // The open connections, so that Stop can close them and let them end on their own threads.
  // Declared before the I/O context, which destroys the last connections, so it outlives them.
  std::mutex connectionsMutex;
  std::condition_variable connectionsEnded;
  std::map<Connection*, std::weak_ptr<Connection>> connections;
  bool stopping = false;  // guarded by connectionsMutex

  asio::io_context io;
  Strand acceptorStrand;
  tcp::acceptor acceptor;
  asio::steady_timer acceptBackoff;
};

// One connection: its socket, its timer and its steps, every one of them run on its own strand,
// so they never run at once. Each pending step holds the connection; it ends with the last one.
class Server::Impl::Connection : public std::enable_shared_from_this<Connection> {
 public:
  explicit Connection(Impl& server) : server_(server), strand_(asio::make_strand(server.io)), socket_(strand_), timer_(strand_) {}

  ~Connection() {
    std::lock_guard<std::mutex> lock(server_.connectionsMutex);
    server_.connections.erase(this);
    server_.connectionsEnded.notify_all();
  }

  tcp::socket& Socket() { return socket_; }

  void Start() {
    asio::dispatch(strand_, [self = shared_from_this()] { self->ReadHead(); });
  }

  // From any thread: ends the connection at its next step.
  void Close() {
    asio::post(strand_, [self = shared_from_this()] { self->CloseNow(); });
  }

 private:
  template <typename Handler>
  auto OnStrand(Handler&& handler) {
    return asio::bind_executor(strand_, std::forward<Handler>(handler));
  }

  void CloseNow() {
    Disarm();
    error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
  }

  // Each armed deadline has its own number, so that an expiry already on its way when the
  // deadline was cancelled or re-armed does nothing.
  void ArmDeadline(std::chrono::steady_clock::duration limit) {
    const std::uint64_t number = ++deadline_;
    timer_.cancel();
    deadlineTime_.reset();
    if (limit.count() == 0) return;
    deadlineTime_ = Clock::now() + limit;
    timer_.expires_at(*deadlineTime_);
    timer_.async_wait(OnStrand([self = shared_from_this(), number](const error_code& error) {
      if (!error && number == self->deadline_) self->CloseNow();
    }));
  }

  void Disarm() {
    ++deadline_;
    deadlineTime_.reset();
    timer_.cancel();
  }

  void ReadHead() {
    ArmDeadline(server_.settings.TimeoutRequest);
    asio::async_read_until(socket_, asio::dynamic_buffer(input_, server_.settings.MaxHeadBytes), "\r\n\r\n",
                           OnStrand([self = shared_from_this()](const error_code& error, std::size_t size) {
                             self->OnHead(error, size);
                           }));
  }

  void OnHead(const error_code& error, std::size_t headSize) {
    Disarm();
    if (error == asio::error::not_found) return SendErrorAndClose(431);
    if (error) return CloseNow();

    request_ = std::make_shared<Request>();
    const HeadStatus status = ParseRequestHead(std::string_view(input_).substr(0, headSize), *request_);
    input_.erase(0, headSize);
    if (status != HeadStatus::Ok) return SendErrorAndClose(status == HeadStatus::VersionNotSupported ? 505 : 400);

    route_ = server_.FindRoute(*request_);
    if (route_ == nullptr) return CloseNow();  // no resource: no answer, the connection closes

    if (request_->Header.count("Transfer-Encoding") != 0) return SendErrorAndClose(501);
    std::uint64_t length = 0;
    const auto lengthField = request_->Header.find("Content-Length");
    if (lengthField != request_->Header.end()) {
      if (!ParseContentLength(lengthField->second, length)) return SendErrorAndClose(400);
    } else if (request_->Method == "POST") {
      return SendErrorAndClose(411);
    }
    if (length > route_->MaxContent) return SendErrorAndClose(413);

    const std::size_t bodySize = static_cast<std::size_t>(length);
    const std::size_t buffered = std::min(bodySize, input_.size());
    request_->Content.assign(input_, 0, buffered);
    input_.erase(0, buffered);
    if (buffered == bodySize) return Answer();

    ArmDeadline(server_.settings.TimeoutContent);
    request_->Content.resize(bodySize);
    if (request_->HttpVersion != "1.0" && HasToken(HeaderValue(request_->Header, "Expect"), "100-continue")) {
      static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      asio::async_write(socket_, asio::buffer(kContinue),
                        OnStrand([self = shared_from_this(), buffered](const error_code& writeError, std::size_t) {
                          if (writeError) return self->CloseNow();
                          self->ReadBody(buffered);
                        }));
      return;
    }
    ReadBody(buffered);
  }

  void ReadBody(std::size_t buffered) {
    std::string& content = request_->Content;
    asio::async_read(socket_, asio::buffer(&content[buffered], content.size() - buffered),
                     OnStrand([self = shared_from_this()](const error_code& error, std::size_t) {
                       self->Disarm();
                       if (error) return self->CloseNow();
                       self->Answer();
                     }));
  }

  void Answer() {
    ArmDeadline(server_.settings.TimeoutContent);
    BlockingSink sink(socket_, deadlineTime_);
    Response response(sink);
    try {
      route_->Handler(response, request_);
    } catch (const std::exception& error) {
      if (auto log = GetLogger("WebServer").lock()) {
        log->error("Answer to {} {} failed: {}", request_->Method, request_->Path.substr(0, 200), error.what());
      }
      if (!response.HasSent()) return SendErrorAndClose(500);
      return CloseNow();
    }
    answer_ = response.TakeUnsent();
    asio::async_write(socket_, asio::buffer(answer_), OnStrand([self = shared_from_this()](const error_code& error, std::size_t) {
                        self->Disarm();
                        if (error || !KeepsConnectionOpen(*self->request_)) return self->CloseNow();
                        self->request_.reset();
                        self->ReadHead();
                      }));
  }

  void SendErrorAndClose(int status) {
    const std::string body = std::string(ReasonText(status)) + "\n";
    answer_ = "HTTP/1.1 " + std::to_string(status) + " " + ReasonText(status) +
              "\r\nContent-Length: " + std::to_string(body.size()) +
              "\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n" + body;
    ArmDeadline(kLingerTime);
    asio::async_write(socket_, asio::buffer(answer_), OnStrand([self = shared_from_this()](const error_code& error, std::size_t) {
                        if (error) return self->CloseNow();
                        error_code ignored;
                        self->socket_.shutdown(tcp::socket::shutdown_send, ignored);
                        self->Linger(0);
                      }));
  }

  void Linger(std::size_t dropped) {
    scratch_.resize(16 * 1024);
    socket_.async_read_some(asio::buffer(scratch_),
                            OnStrand([self = shared_from_this(), dropped](const error_code& error, std::size_t size) {
                              if (error || dropped + size >= kLingerBytes) return self->CloseNow();
                              self->Linger(dropped + size);
                            }));
  }

  Impl& server_;
  Strand strand_;
  tcp::socket socket_;
  asio::steady_timer timer_;
  std::uint64_t deadline_ = 0;
  std::optional<Clock::time_point> deadlineTime_;
  // Bytes received and not used yet (the start of a pipelined next request, for example).
  std::string input_;
  std::shared_ptr<Request> request_;
  const Route* route_ = nullptr;
  std::string answer_;
  std::vector<char> scratch_;
};

Server::Server(const ServerSettings& settings) : impl_(std::make_unique<Impl>(settings)) {
  error_code error;
  const auto address = asio::ip::make_address(settings.Address, error);
  if (error) throw boost::system::system_error(error, "address");
  const tcp::endpoint endpoint(address, settings.Port);
  tcp::acceptor& acceptor = impl_->acceptor;
  acceptor.open(endpoint.protocol(), error);
  if (error) throw boost::system::system_error(error, "open");
  acceptor.set_option(tcp::acceptor::reuse_address(true), error);
  if (error) throw boost::system::system_error(error, "set_option");
  acceptor.bind(endpoint, error);
  if (error) throw boost::system::system_error(error, "bind");
  acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error) throw boost::system::system_error(error, "listen");
}

Server::~Server() = default;

void Server::AddResource(const std::string& pattern, const std::string& method, ResourceFunction handler,
                         std::size_t maxContent) {
  impl_->routes.push_back(Route{method, std::regex(pattern, std::regex::ECMAScript), false,
                                std::move(handler), maxContent});
}

void Server::SetDefaultResource(const std::string& method, ResourceFunction handler, std::size_t maxContent) {
  impl_->routes.push_back(Route{method, std::regex(), true, std::move(handler), maxContent});
}

unsigned short Server::Port() const {
  error_code ignored;
  return impl_->acceptor.local_endpoint(ignored).port();
}

void Server::Stop() { impl_->Stop(); }

void Server::Start() {
  // Pattern routes first, in the order added, then the default resources.
  std::stable_partition(impl_->routes.begin(), impl_->routes.end(),
                        [](const Route& route) { return !route.IsDefault; });
  asio::post(impl_->acceptorStrand, [this] { impl_->Accept(); });

  auto runLoop = [this] {
    for (;;) {
      try {
        impl_->io.run();
        return;
      } catch (const std::exception& error) {
        // A step that failed unexpectedly must not take the server down; go on serving.
        if (auto log = GetLogger("WebServer").lock()) log->error("I/O loop step failed: {}", error.what());
      }
    }
  };
  std::vector<std::thread> threads;
  const std::size_t extra = std::max<std::size_t>(impl_->settings.ThreadPoolSize, 1) - 1;
  for (std::size_t i = 0; i < extra; ++i) threads.emplace_back(runLoop);
  runLoop();
  for (auto& thread : threads) thread.join();
}

void Server::Impl::Stop() {
  asio::post(acceptorStrand, [this] {
    error_code ignored;
    acceptor.close(ignored);
    acceptBackoff.cancel();
  });
  std::vector<std::shared_ptr<Connection>> open;
  {
    std::lock_guard<std::mutex> lock(connectionsMutex);
    stopping = true;
    for (const auto& entry : connections) {
      if (auto connection = entry.second.lock()) open.push_back(std::move(connection));
    }
  }
  // Released outside the lock: dropping the last holder of a connection takes the lock.
  for (auto& connection : open) connection->Close();
  open.clear();
  std::unique_lock<std::mutex> lock(connectionsMutex);
  connectionsEnded.wait_for(lock, kStopGrace, [this] { return connections.empty(); });
  lock.unlock();
  io.stop();
}

void Server::Impl::Accept() {
  auto connection = std::make_shared<Connection>(*this);
  acceptor.async_accept(connection->Socket(), asio::bind_executor(acceptorStrand, [this, connection](const error_code& error) {
    if (error == asio::error::operation_aborted) return;
    if (error) {
      // Out of descriptors or memory: wait instead of spinning on the same failure.
      if (auto log = GetLogger("WebServer").lock()) log->warn("Accepting a connection failed: {}", error.message());
      acceptBackoff.expires_after(kAcceptBackoff);
      acceptBackoff.async_wait([this](const error_code& waitError) {
        if (!waitError) Accept();
      });
      return;
    }
    {
      std::lock_guard<std::mutex> lock(connectionsMutex);
      if (stopping) return;  // the socket closes with its last holder
      connections.emplace(connection.get(), connection);
    }
    Accept();
    error_code ignored;
    connection->Socket().set_option(tcp::no_delay(true), ignored);
    connection->Start();
  }));
}

const Route* Server::Impl::FindRoute(Request& request) const {
  for (const Route& route : routes) {
    if (route.Method != request.Method) continue;
    if (route.IsDefault) return &route;
    if (std::regex_match(request.Path, request.PathMatch, route.Pattern)) return &route;
  }
  return nullptr;
}

}  // namespace WebServerBase
