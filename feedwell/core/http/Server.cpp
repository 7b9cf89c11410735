#include "feedwell/core/http/Server.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <regex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/spawn.hpp>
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

// Deep enough for the handlers' regular expressions, file access and logging.
constexpr std::size_t kCoroutineStackBytes = 256 * 1024;
// After an error answer the rest of what the client sends is read and dropped for a moment, so
// that closing does not reset the connection before the client has read the answer.
constexpr auto kLingerTime = std::chrono::seconds(1);
constexpr std::size_t kLingerBytes = 1024 * 1024;
// A failing accept (no file descriptors left, for example) is retried after a pause.
constexpr auto kAcceptBackoff = std::chrono::milliseconds(100);

struct Route {
  std::string Method;
  std::regex Pattern;  // empty for a default resource
  bool IsDefault = false;
  ResourceFunction Handler;
  std::size_t MaxContent = kDefaultMaxContent;
};

struct Connection {
  explicit Connection(asio::io_context& io) : strand(asio::make_strand(io)), socket(strand), timer(strand) {}

  Strand strand;
  tcp::socket socket;
  asio::steady_timer timer;
  // Each armed deadline has its own number, so that an expiry that was already on its way when
  // the deadline was cancelled or re-armed does nothing.
  std::uint64_t deadline = 0;
  // Bytes received and not used yet (the start of a pipelined next request, for example).
  std::string input;
};

using ConnectionPtr = std::shared_ptr<Connection>;

void CloseSocket(Connection& connection) {
  error_code ignored;
  connection.socket.shutdown(tcp::socket::shutdown_both, ignored);
  connection.socket.close(ignored);
}

void ArmDeadline(const ConnectionPtr& connection, std::chrono::steady_clock::duration limit) {
  const std::uint64_t number = ++connection->deadline;
  connection->timer.cancel();
  if (limit.count() == 0) return;
  connection->timer.expires_after(limit);
  connection->timer.async_wait([connection, number](const error_code& error) {
    if (error || number != connection->deadline) return;
    CloseSocket(*connection);
  });
}

void Disarm(const ConnectionPtr& connection) {
  ++connection->deadline;
  connection->timer.cancel();
}

class SocketSink : public ResponseSink {
 public:
  SocketSink(Connection& connection, asio::yield_context yield) : connection_(connection), yield_(yield) {}

  void Write(const std::string& data) override {
    error_code error;
    asio::async_write(connection_.socket, asio::buffer(data), yield_[error]);
    if (error) throw boost::system::system_error(error, "write");
  }

 private:
  Connection& connection_;
  asio::yield_context yield_;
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

}  // namespace

struct Server::Impl {
  explicit Impl(const ServerSettings& s) : settings(s), acceptor(io), acceptBackoff(io) {}

  void Accept();
  void Serve(const ConnectionPtr& connection, asio::yield_context yield);
  bool ServeOne(const ConnectionPtr& connection, asio::yield_context yield);
  const Route* FindRoute(Request& request) const;
  void SendErrorAndClose(const ConnectionPtr& connection, int status, asio::yield_context yield);

  ServerSettings settings;
  // Destroyed last: pending operations, and with them the connections, go first.
  asio::io_context io;
  tcp::acceptor acceptor;
  asio::steady_timer acceptBackoff;
  std::vector<Route> routes;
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

void Server::Stop() { impl_->io.stop(); }

void Server::Start() {
  // Pattern routes first, in the order added, then the default resources.
  std::stable_partition(impl_->routes.begin(), impl_->routes.end(),
                        [](const Route& route) { return !route.IsDefault; });
  impl_->Accept();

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

void Server::Impl::Accept() {
  auto connection = std::make_shared<Connection>(io);
  acceptor.async_accept(connection->socket, [this, connection](const error_code& error) {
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
    Accept();
    error_code ignored;
    connection->socket.set_option(tcp::no_delay(true), ignored);
    asio::spawn(
        connection->strand, [this, connection](asio::yield_context yield) { Serve(connection, yield); },
        boost::coroutines::attributes(kCoroutineStackBytes));
  });
}

void Server::Impl::Serve(const ConnectionPtr& connection, asio::yield_context yield) {
  try {
    while (ServeOne(connection, yield)) {
    }
  } catch (const std::exception&) {
    // Nothing can be answered any more; the connection is closed below.
  }
  Disarm(connection);
  CloseSocket(*connection);
}

const Route* Server::Impl::FindRoute(Request& request) const {
  for (const Route& route : routes) {
    if (route.Method != request.Method) continue;
    if (route.IsDefault) return &route;
    if (std::regex_match(request.Path, request.PathMatch, route.Pattern)) return &route;
  }
  return nullptr;
}

void Server::Impl::SendErrorAndClose(const ConnectionPtr& connection, int status, asio::yield_context yield) {
  const std::string body = std::string(ReasonText(status)) + "\n";
  const std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + ReasonText(status) +
                             "\r\nContent-Length: " + std::to_string(body.size()) +
                             "\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n" + body;
  ArmDeadline(connection, kLingerTime);
  error_code error;
  asio::async_write(connection->socket, asio::buffer(answer), yield[error]);
  if (error) return;
  connection->socket.shutdown(tcp::socket::shutdown_send, error);
  std::vector<char> scratch(16 * 1024);
  std::size_t dropped = 0;
  while (!error && dropped < kLingerBytes) {
    dropped += connection->socket.async_read_some(asio::buffer(scratch), yield[error]);
  }
}

bool Server::Impl::ServeOne(const ConnectionPtr& connection, asio::yield_context yield) {
  error_code error;
  ArmDeadline(connection, settings.TimeoutRequest);
  const std::size_t headSize = asio::async_read_until(
      connection->socket, asio::dynamic_buffer(connection->input, settings.MaxHeadBytes), "\r\n\r\n",
      yield[error]);
  Disarm(connection);
  if (error == asio::error::not_found) {
    SendErrorAndClose(connection, 431, yield);
    return false;
  }
  if (error) return false;

  auto request = std::make_shared<Request>();
  const HeadStatus status =
      ParseRequestHead(std::string_view(connection->input).substr(0, headSize), *request);
  connection->input.erase(0, headSize);
  if (status != HeadStatus::Ok) {
    SendErrorAndClose(connection, status == HeadStatus::VersionNotSupported ? 505 : 400, yield);
    return false;
  }

  const Route* route = FindRoute(*request);
  if (route == nullptr) return false;  // no resource: no answer, the connection closes

  if (request->Header.count("Transfer-Encoding") != 0) {
    SendErrorAndClose(connection, 501, yield);
    return false;
  }
  std::uint64_t length = 0;
  const auto lengthField = request->Header.find("Content-Length");
  if (lengthField != request->Header.end()) {
    if (!ParseContentLength(lengthField->second, length)) {
      SendErrorAndClose(connection, 400, yield);
      return false;
    }
  } else if (request->Method == "POST") {
    SendErrorAndClose(connection, 411, yield);
    return false;
  }
  if (length > route->MaxContent) {
    SendErrorAndClose(connection, 413, yield);
    return false;
  }

  const std::size_t bodySize = static_cast<std::size_t>(length);
  const std::size_t buffered = std::min(bodySize, connection->input.size());
  request->Content.assign(connection->input, 0, buffered);
  connection->input.erase(0, buffered);
  if (buffered < bodySize) {
    ArmDeadline(connection, settings.TimeoutContent);
    if (request->HttpVersion != "1.0" && HasToken(HeaderValue(request->Header, "Expect"), "100-continue")) {
      static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      asio::async_write(connection->socket, asio::buffer(kContinue), yield[error]);
      if (error) return false;
    }
    request->Content.resize(bodySize);
    asio::async_read(connection->socket, asio::buffer(&request->Content[buffered], bodySize - buffered),
                     yield[error]);
    Disarm(connection);
    if (error) return false;
  }

  ArmDeadline(connection, settings.TimeoutContent);
  SocketSink sink(*connection, yield);
  Response response(sink);
  try {
    route->Handler(response, request);
  } catch (const std::exception& error) {
    if (auto log = GetLogger("WebServer").lock()) {
      log->error("Answer to {} {} failed: {}", request->Method, request->Path.substr(0, 200), error.what());
    }
    if (!response.HasSent()) SendErrorAndClose(connection, 500, yield);
    return false;
  }
  const std::string rest = response.TakeUnsent();
  asio::async_write(connection->socket, asio::buffer(rest), yield[error]);
  Disarm(connection);
  if (error) return false;
  return KeepsConnectionOpen(*request);
}

}  // namespace WebServerBase
