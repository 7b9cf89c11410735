#pragma once
// A small HTTP/1.1 server: one listening TCP socket, a pool of threads, and routes picked by method
// and a regular expression on the whole request path. Each thread of the pool runs an I/O loop of
// its own, and connections are dealt out to them in turn: every step of a connection (reads,
// writes, timer expiries, the handler call) runs on its thread, so they never run at once and are
// never handed from one thread to another; different connections are served in parallel. A
// handler that blocks holds its thread, and with it the other connections of that thread, but
// never the accepting, which has a loop of its own; so a handler whose answer another thread
// decides awaits it (Response::Await) and returns, holding no thread. Nothing waits on a client: a request's body is
// read as its bytes arrive, after every check that its head can decide, and an answer sent in
// parts goes out part by part as the client takes it, so a slow or hostile client holds neither a
// thread nor more memory than it has sent. The bodies being received share one budget, of which
// each client address gets a share, and the connections are bounded in all and for each client
// address, so that many clients together hold a bounded amount and no one client shuts out the
// others; a body must arrive at a minimum rate, and a connection that sends nothing useful (idle,
// or a body that has stalled), or a body whose rest would take longest at its pace, makes room for
// others when room is short (ConnectionLimits).

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "feedwell/core/http/Request.h"
#include "feedwell/core/http/Response.h"

namespace WebServerBase {

using ResourceFunction = std::function<void(Response&, std::shared_ptr<Request>)>;

// Looks at a request once its head has been read and before any of its body is: 0 lets the
// request through; any other value is the status of the refusal, which is answered at once, and
// the body is never read.
using HeadCheck = std::function<int(const Request&)>;

struct ServerSettings {
  // The listening address ("0.0.0.0" for every IPv4 interface) and port (0: one the system picks).
  std::string Address = "0.0.0.0";
  unsigned short Port = 8080;
  std::size_t ThreadPoolSize = 4;
  // Time allowed for a request head, from the connection's start or the end of the answer before
  // (so also the idle time between two requests on one connection): a head begun and not whole by
  // then is answered 408 with the reason, a connection that sent nothing is closed. Time allowed
  // for producing and sending an answer, whose client must take it meanwhile: the connection is
  // closed once it has passed (an awaited answer of which nothing has gone out is answered 503 with
  // the reason). A body has no such limit, only its minimum rate (below). Zero: no limit.
  std::chrono::milliseconds TimeoutRequest = std::chrono::seconds(5);
  std::chrono::milliseconds TimeoutAnswer = std::chrono::seconds(300);
  // A longer head is answered 431.
  std::size_t MaxHeadBytes = 64 * 1024;
  // All request bodies being received at once together, and those of one client address: a
  // request whose body would go beyond either is answered 503 before its body is read, unless
  // other bodies make room for it (ConnectionLimits: stalled ones, then for a client that holds no
  // other body the ones furthest from their end). Its share is taken at the head, for the whole
  // announced length, and given back once the answer has gone out or the connection ends.
  std::size_t MaxBodyBytes = 32 * 1024 * 1024;
  std::size_t MaxBodyBytesPerClient = 8 * 1024 * 1024;
  // A body must arrive at this rate (bytes a second) or more on average: from the grace's end on,
  // a body of which less has arrived than the rate's worth of the whole seconds since its head, and
  // not the whole, is ended: its share goes back, and it is answered 408 with the reason, then closed
  // (BodyRateFloor). A body that keeps the average is taken whole, however long it takes, unless it
  // gives way (below), and one that is ahead may pause. A zero grace: no minimum, and no time bound
  // on a body at all (for tests only).
  std::size_t MinBodyRate = 1024;
  std::chrono::milliseconds BodyRateGrace = std::chrono::seconds(10);
  // A body of which nothing has arrived for this long has stalled: when the budget, a client's
  // share or the places are short, it makes room for a new upload or connection from any client
  // address, its own included (for the budget, another client's only for a client that holds no
  // other body). It is answered 408 with the reason.
  std::chrono::milliseconds StalledBody = std::chrono::seconds(5);
  // A body that keeps coming is as far from its end as the rest of it takes at the pace of its last
  // this many whole seconds (at most BodyPace::kMostSeconds). When the budget is short, and the
  // stalled bodies do not make enough room, the bodies furthest from their end make room for a new
  // upload from a client address that holds no other body; a client may take such room once in
  // TakeFromComingBodiesEvery at most. Such a body is answered 503 with the reason.
  std::chrono::seconds BodyPaceWindow = std::chrono::seconds(10);
  std::chrono::milliseconds TakeFromComingBodiesEvery = std::chrono::seconds(5);
  // Open connections in all, and from one client address; a connection beyond the client's limit
  // takes the place of the client's body stalled longest (StalledBody), or is closed at once when
  // none has stalled. When all places are taken, the connection idle longest (waiting for a
  // request, with none under way) makes room for the new one, else a stalled body. The server
  // also keeps to half the descriptor limit it starts with, so that the rest of the program (job
  // files, the log, the serial port) always finds descriptors.
  std::size_t MaxConnections = 512;
  std::size_t MaxConnectionsPerClient = 128;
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
  void Resource(const std::string& pattern, const std::string& method, ResourceFunction handler,
                   std::size_t maxContent = kDefaultMaxContent, HeadCheck check = {});
  // For a request of that method whose path no route pattern matches.
  void DefaultResource(const std::string& method, ResourceFunction handler,
                          std::size_t maxContent = kDefaultMaxContent, HeadCheck check = {});

  // Accepts connections on the calling thread and serves them on ThreadPoolSize threads of its
  // own; returns once Stop was called and every one of them has ended.
  void Start();
  // From any thread but the server's own: closes the listening socket and every connection, lets
  // their steps end (for a few seconds at most), then stops the I/O loop.
  void Stop();

  // The port the socket is bound to (the one the system picked when the settings gave 0).
  unsigned short Port() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace WebServerBase
