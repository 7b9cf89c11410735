#pragma once
// A small HTTP/1.1 server: one listening TCP socket, a pool of threads running one I/O loop, and
// routes picked by method and a regular expression on the whole request path. Each connection is
// served by one stackful coroutine on a strand of its own, so its reads, writes, timers and
// handler calls never run at once; different connections are served in parallel.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "feedwell/core/http/Request.h"
#include "feedwell/core/http/Response.h"

namespace WebServerBase {

using ResourceFunction = std::function<void(Response&, std::shared_ptr<Request>)>;

struct ServerSettings {
  // The listening address ("0.0.0.0" for every IPv4 interface) and port (0: one the system picks).
  std::string Address = "0.0.0.0";
  unsigned short Port = 8080;
  std::size_t ThreadPoolSize = 4;
  // Time allowed for a request head (also the idle time between two requests on one connection),
  // and for a request body and again for producing and sending the answer. Zero: no limit.
  std::chrono::milliseconds TimeoutRequest = std::chrono::seconds(5);
  std::chrono::milliseconds TimeoutContent = std::chrono::seconds(300);
  // A longer head is answered 431.
  std::size_t MaxHeadBytes = 64 * 1024;
};

// A body larger than its route allows is answered 413 before it is read.
constexpr std::size_t kDefaultMaxContent = 64 * 1024;

class Server {
 public:
  // Opens, configures, binds and sets listening the socket at once; a failing step throws a
  // std::runtime_error whose text names the step ("open", "set_option", "bind", "listen") and the
  // system's reason.
  explicit Server(const ServerSettings& settings);
  // Stop first when Start runs on another thread.
  ~Server();

  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Before Start only. Routes are tried in the order they were added.
  void AddResource(const std::string& pattern, const std::string& method, ResourceFunction handler,
                   std::size_t maxContent = kDefaultMaxContent);
  // For a request of that method whose path no route pattern matches.
  void SetDefaultResource(const std::string& method, ResourceFunction handler,
                          std::size_t maxContent = kDefaultMaxContent);

  // Accepts connections and runs the I/O loop on the calling thread and on ThreadPoolSize - 1
  // threads of its own; returns once Stop was called and every one of them has ended.
  void Start();
  // From any thread: every thread leaves the I/O loop as soon as its current step ends.
  void Stop();

  // The port the socket is bound to (the one the system picked when the settings gave 0).
  unsigned short Port() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace WebServerBase
