#include "feedwell/core/http/Server.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <cstdint>
#include <exception>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include "feedwell/core/http/BodyRateFloor.h"
#include "feedwell/core/http/ConnectionLimits.h"
#include "feedwell/core/logging/Logging.h"
#include "platform/system/DescriptorLimit.h"

namespace WebServerBase {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

// After an error answer the rest of what the client sends is read and dropped for a moment, so
// that closing does not reset the connection before the client has read the answer.
constexpr auto kLingerTime = std::chrono::seconds(1);
constexpr std::size_t kLingerBytes = 1024 * 1024;
// A failing accept (no file descriptors left, for example) is retried after a pause, and accepting
// that waits for connections to end goes on after it at the latest.
constexpr auto kAcceptBackoff = std::chrono::milliseconds(100);
// How long Stop lets the closed connections end their steps before the loop is stopped anyway.
constexpr auto kStopGrace = std::chrono::seconds(5);

struct CompiledResource {
  std::string Method;
  std::regex Pattern;  // empty for a default resource
  bool IsDefault = false;
  ResourceFunction Handler;
  std::size_t MaxContent = kDefaultMaxContent;
  HeadCheck Check;
};

const char* ReasonText(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Error";
  }
}

// An error answer, after which the connection closes: its text is the reason, and the detail after
// it when there is one. retryAfter: the seconds after which the client may ask again (0: no such
// field).
std::string ErrorAnswer(int status, const std::string& detail, int retryAfter = 0) {
  const std::string body = std::string(ReasonText(status)) + (detail.empty() ? "" : ": " + detail) + "\n";
  return "HTTP/1.1 " + std::to_string(status) + " " + ReasonText(status) +
         (retryAfter > 0 ? "\r\nRetry-After: " + std::to_string(retryAfter) : std::string()) +
         "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n" + body;
}

// A span of time as a reason gives it: "5 seconds", "1 second", "1500 ms".
std::string DurationText(std::chrono::milliseconds span) {
  const auto ms = span.count();
  if (ms % 1000 != 0) return std::to_string(ms) + " ms";
  return std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds");
}

// The end of a request head: the first empty line, its line ends CR LF or a lone LF.
struct HeadEnd {
  template <typename Iterator>
  std::pair<Iterator, bool> operator()(Iterator begin, Iterator end) const {
    for (Iterator i = begin; i != end; ++i) {
      if (*i != '\n') continue;
      Iterator next = i;
      ++next;
      if (next != end && *next == '\r') ++next;
      // The bytes that would tell are still to come: look here again when they have.
      if (next == end) return {i, false};
      if (*next == '\n') return {++next, true};
    }
    return {end, false};
  }
};

}  // namespace
}  // namespace WebServerBase

template <>
struct boost::asio::is_match_condition<WebServerBase::HeadEnd> : std::true_type {};

namespace WebServerBase {

struct Server::Impl {
  class Connection;

  explicit Impl(const ServerSettings& s)
      : settings(s),
        rateFloor(settings.MinBodyRate, settings.BodyRateGrace),
        limits(settings, std::min(settings.MaxConnections, platform::DescriptorLimit() / 2),
               [this] { asio::post(acceptContext, [this] { AcceptAgain(); }); }) {
    for (std::size_t i = 0; i < std::max<std::size_t>(settings.ThreadPoolSize, 1); ++i) {
      IoContexts.push_back(std::make_unique<asio::io_context>(1));
      keepRunning.push_back(asio::make_work_guard(*IoContexts.back()));
      // Each context takes its descriptors now, not at its first connection, when they may have
      // run out.
      const asio::steady_timer takesDescriptors(*IoContexts.back());
    }
  }

  void Accept();
  void BackOff(const std::string& reason);
  // Accepting waits for evicted connections to end, for a moment at most.
  void WaitToAccept();
  void AcceptAgain();
  void Stop();
  const CompiledResource* FindResource(Request& request) const;
  asio::io_context& NextContext() { return *IoContexts[nextContext++ % IoContexts.size()]; }

  ServerSettings settings;
  const BodyRateFloor rateFloor;
  // Pattern routes in the order added, then the default resources.
  std::vector<CompiledResource> CompiledResources;

  // The open connections' places and bodies, also so that Stop can close them and let them end on
  // their own threads. Declared before the I/O contexts, which destroy the last connections, so it
  // outlives them.
  ConnectionLimits limits;

  // One I/O context for each thread of the pool, run by that thread alone, so that no step of a
  // connection is handed from one thread to another; connections are dealt out to them in turn.
  std::vector<std::unique_ptr<asio::io_context>> IoContexts;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> keepRunning;
  std::atomic<std::size_t> nextContext{0};
  // Accepting has a context of its own, run by the thread that calls Start, so that a handler
  // that blocks never stops new connections. Declared last: destroyed first, with the connection
  // its pending accept holds, whose socket belongs to a context of the pool.
  asio::io_context acceptContext{1};
  tcp::acceptor Acceptor{acceptContext};
  asio::steady_timer acceptBackoff{acceptContext};
};

// One connection: its socket, its timer and its steps, every one of them run by the one thread of
// its I/O context, so they never run at once. Each pending step holds the connection; it ends
// with the last one. Its phase says what the connection waits for, and so what the timer's
// expiry means: each phase has one limit, and what the client is told when it passes.
class Server::Impl::Connection : public ConnectionLimits::Member, public std::enable_shared_from_this<Connection> {
 public:
  Connection(Impl& server, asio::io_context& context)
      : server_(server), executor_(context.get_executor()), socket_(context), timer_(context) {}

  ~Connection() override { server_.limits.Leave(*this); }

  tcp::socket& Socket() { return socket_; }

  // peer: the client's address, as it was read when the connection was accepted.
  void Start(const asio::ip::address& peer) {
    asio::dispatch(executor_, [self = shared_from_this(), client = peer.to_string()]() mutable {
      self->peer_ = std::move(client);
      error_code ignored;
      // Reads of a body take what has arrived and never wait inside the call.
      self->socket_.non_blocking(true, ignored);
      self->ReadRequestAndContent();
    });
  }

  // From any thread: ends the connection at its next step.
  void Close() override {
    asio::post(executor_, [self = shared_from_this()] { self->CloseNow(); });
  }

  void GiveWay(ConnectionLimits::GaveWay why) override {
    asio::post(executor_, [self = shared_from_this(), why] {
      if (self->phase_ != Phase::Body) return self->CloseNow();
      switch (why.Why) {
        case ConnectionLimits::GaveWay::Kind::Idle: return self->CloseNow();
        case ConnectionLimits::GaveWay::Kind::Stalled: {
          // Nothing of a stalled body is left to read, so the answer can go out at once, unwaited
          // for: the close that follows finds nothing unread that would reset the connection.
          const std::string answer = ErrorAnswer(
              408, "nothing of the body arrived for " + DurationText(self->server_.settings.StalledBody) +
                       ", and the room it held went to another connection");
          error_code ignored;
          self->socket_.write_some(asio::buffer(answer), ignored);
          return self->CloseNow();
        }
        case ConnectionLimits::GaveWay::Kind::FurthestFromItsEnd: {
          // The rest of it still comes: the answer is lingered over as every error answer is, and
          // what arrived of it goes at once.
          error_code ignored;
          self->socket_.cancel(ignored);
          const std::string reason = self->FurthestFromItsEnd(why.SecondsToEnd);
          std::string().swap(self->request_->Content);
          return self->SendErrorAndClose(503, reason);
        }
      }
    });
  }

 private:
  enum class Phase {
    // Waiting for a request head, the connection's first or the next after an answer: within
    // TimeoutRequest, or a head begun is answered 408 and a connection that sent none is closed.
    Head,
    // Its time is up, and its read is being ended.
    HeadTimedOut,
    // A body arrives: at the rate's average from its head on (BodyRateFloor), or it is answered 408.
    Body,
    // The answer is made and sent: within TimeoutAnswer, or the connection is closed.
    Answer,
    // The answer waits for another thread's decision (Response::Await): at its bound the handler's
    // step runs; once TimeoutAnswer has passed, nothing of it having gone out, it is answered 503.
    Awaiting,
    // An error answer is sent, then what the client still sends is read and dropped: for
    // kLingerTime at most.
    Closing,
    Closed,
  };

  // Why a body that kept coming gave way: the predicate of the 503 answer's reason.
  std::string FurthestFromItsEnd(double secondsToEnd) const {
    const std::string window = DurationText(server_.settings.BodyPaceWindow);
    const std::size_t rest = contentLength_ - request_->Content.size();
    const std::string pace =
        std::isinf(secondsToEnd)
            ? "nothing of it arrived in its last " + window
            : "at the pace of its last " + window + " the rest of it (" + std::to_string(rest) +
                  " bytes) would have taken " + std::to_string(static_cast<long long>(std::ceil(secondsToEnd))) +
                  " seconds more";
    return pace + ", the longest of the bodies being received, and the room it held went to an upload from a client "
                  "address that held none";
  }

  void CloseNow() {
    phase_ = Phase::Closed;
    server_.limits.GiveBackBody(*this);
    deadline_.reset();
    timerExpiry_.reset();
    timer_.cancel();
    error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
  }

  // The time limit of the connection's phase (zero: no limit); what its end does is the phase's
  // (OnTimer: an answer or the close for a head, the rate's check for a body). One timer watches
  // the current deadline: moving it later costs nothing, and only a deadline earlier than the
  // timer's expiry sets the timer again.
  void SetTimeoutOnSocket(Clock::duration limit) {
    SetDeadline(limit.count() == 0 ? std::nullopt : std::optional<Clock::time_point>(Clock::now() + limit));
  }

  void SetDeadline(std::optional<Clock::time_point> deadline) {
    deadline_ = deadline;
    if (deadline_ && (!timerExpiry_ || *deadline_ < *timerExpiry_)) WaitForDeadline();
  }

  // When the body's credit has run out: it goes on when what has arrived keeps it at the rate's
  // average (then it is looked at again when that runs out), or when it has arrived whole.
  // Otherwise its share goes back at once, and the client is told why.
  void CheckBodyRate(Clock::time_point now) {
    error_code ignored;
    // What has arrived and waits for this thread counts as arrived; the read of a whole body ends
    // the wait.
    const std::size_t arrived = std::min(contentLength_, request_->Content.size() + socket_.available(ignored));
    if (arrived == contentLength_) return;
    const Clock::time_point due = bodyStart_ + *server_.rateFloor.DueAfter(arrived);
    if (now < due) return SetDeadline(due);
    // The wait for more of it ends, and nothing more of it is taken.
    socket_.cancel(ignored);
    server_.limits.GiveBackBody(*this);
    SendErrorAndClose(
        408, server_.rateFloor.Reason(std::chrono::duration_cast<std::chrono::milliseconds>(now - bodyStart_), arrived));
  }

  // The head's time is up: its read ends, and OnHead tells the client, when it began one.
  void HeadTimedOut() {
    phase_ = Phase::HeadTimedOut;
    error_code ignored;
    socket_.cancel(ignored);
  }

  void WaitForDeadline() {
    timerExpiry_ = *deadline_;
    timer_.expires_at(*deadline_);
    timer_.async_wait([self = shared_from_this()](const error_code& error) {
      if (!error) self->OnTimer();
    });
  }

  void OnTimer() {
    timerExpiry_.reset();
    if (!deadline_) return;
    const Clock::time_point now = Clock::now();
    if (now < *deadline_) return WaitForDeadline();
    deadline_.reset();
    switch (phase_) {
      case Phase::Head: return HeadTimedOut();
      case Phase::Body: return CheckBodyRate(now);
      case Phase::Awaiting: return AwaitTimedOut(now);
      case Phase::HeadTimedOut:
      case Phase::Answer:
      case Phase::Closing:
      case Phase::Closed: return CloseNow();
    }
  }

  void ReadRequestAndContent() {
    phase_ = Phase::Head;
    SetTimeoutOnSocket(server_.settings.TimeoutRequest);
    asio::async_read_until(socket_, asio::dynamic_buffer(input_, server_.settings.MaxHeadBytes), HeadEnd(),
                           [self = shared_from_this()](const error_code& error, std::size_t size) {
                             self->OnHead(error, size);
                           });
  }

  void OnHead(const error_code& error, std::size_t headSize) {
    deadline_.reset();
    if (error == asio::error::operation_aborted && phase_ == Phase::HeadTimedOut) {
      // Empty lines before a request are no part of it.
      if (input_.find_first_not_of("\r\n") == std::string::npos) return CloseNow();
      return SendErrorAndClose(
          408, "the request head must arrive whole within " + DurationText(server_.settings.TimeoutRequest));
    }
    if (error && error != asio::error::not_found) return CloseNow();
    // Its place may have gone to another connection while it waited.
    if (!server_.limits.BeginRequest(*this)) return CloseNow();
    if (error) return SendErrorAndClose(431);

    request_ = std::make_shared<Request>();
    request_->Client = peer_;
    const HeadStatus status = ParseRequest(std::string_view(input_).substr(0, headSize), *request_);
    input_.erase(0, headSize);
    if (status != HeadStatus::Ok) return SendErrorAndClose(status == HeadStatus::VersionNotSupported ? 505 : 400);
    // An HTTP/1.1 request names the host it was meant for.
    if (request_->HttpVersion != "1.0" && request_->Header.count("Host") == 0) return SendErrorAndClose(400);

    resource_ = server_.FindResource(*request_);
    if (resource_ == nullptr) return CloseNow();  // no resource: no answer, the connection closes

    if (request_->Header.count("Transfer-Encoding") != 0) return SendErrorAndClose(501);
    std::uint64_t length = 0;
    const auto lengthField = request_->Header.find("Content-Length");
    if (lengthField != request_->Header.end()) {
      if (!ParseContentLength(lengthField->second, length)) return SendErrorAndClose(400);
    } else if (request_->Method == "POST") {
      return SendErrorAndClose(411);
    }
    if (length > resource_->MaxContent) {
      return SendErrorAndClose(413, "the body may hold at most " + std::to_string(resource_->MaxContent) + " bytes");
    }
    if (const int refusal = CheckHead()) return SendErrorAndClose(refusal);
    if (length > 0 && !TakeBody(static_cast<std::size_t>(length))) {
      // Room comes back as the bodies under way end: the client may ask again in a moment.
      return SendErrorAndClose(503, "the bodies being received take all the room they are given", 1);
    }

    contentLength_ = static_cast<std::size_t>(length);
    const std::size_t buffered = std::min(contentLength_, input_.size());
    request_->Content.assign(input_, 0, buffered);
    input_.erase(0, buffered);
    if (buffered > 0) BodyArrived(buffered);
    if (buffered == contentLength_) return BodyComplete();

    // Bound by its rate alone: a body that keeps the rate is taken whole, however long it takes.
    phase_ = Phase::Body;
    bodyStart_ = Clock::now();
    if (const auto due = server_.rateFloor.DueAfter(buffered)) SetDeadline(bodyStart_ + *due);
    if (request_->HttpVersion != "1.0" && HasToken(HeaderValue(request_->Header, "Expect"), "100-continue")) {
      static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      asio::async_write(socket_, asio::buffer(kContinue),
                        [self = shared_from_this()](const error_code& writeError, std::size_t) {
                          if (self->phase_ != Phase::Body) return;
                          if (writeError) return self->CloseNow();
                          self->ReadContent();
                        });
      return;
    }
    ReadContent();
  }

  // The body's share of the budget; stalled bodies of other clients may make room for it.
  bool TakeBody(std::size_t bytes) {
    ConnectionLimits::Evicted evicted;
    const bool taken = server_.limits.TakeBody(*this, bytes, evicted);
    for (const auto& room : evicted) room.Connection->GiveWay(room.Why);
    return taken;
  }

  int CheckHead() {
    if (!resource_->Check) return 0;
    try {
      return resource_->Check(*request_);
    } catch (const std::exception& error) {
      if (auto log = GetLogger("WebServer").lock()) log->error("Checking a request failed: {}", error.what());
      return 500;
    }
  }

  // The body grows by what has arrived, so a client that announces a large body and sends little
  // costs only what it sent.
  void ReadContent() {
    socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this()](const error_code& error) {
                         // The body was cut, or the connection closed, meanwhile.
                         if (self->phase_ != Phase::Body) return;
                         if (error) return self->CloseNow();
                         self->TakeContent();
                       });
  }

  void TakeContent() {
    std::string& content = request_->Content;
    error_code error;
    const std::size_t ready = socket_.available(error);
    // At least one byte, so that a closed connection shows as the end of the stream.
    const std::size_t wanted = std::clamp<std::size_t>(ready, 1, contentLength_ - content.size());
    const std::size_t before = content.size();
    content.resize(before + wanted);
    const std::size_t read = socket_.read_some(asio::buffer(&content[before], wanted), error);
    content.resize(before + read);
    if (error && error != asio::error::would_block) return CloseNow();
    if (read > 0) BodyArrived(read);
    if (content.size() < contentLength_) return ReadContent();
    BodyComplete();
  }

  // The body is whole: the handler runs, unless its share went to another body meanwhile.
  void BodyComplete() {
    deadline_.reset();
    if (contentLength_ > 0 && !server_.limits.BodyComplete(*this)) return CloseNow();
    WriteResponse();
  }

  void WriteResponse() {
    phase_ = Phase::Answer;
    const auto limit = server_.settings.TimeoutAnswer;
    answerDeadline_ = limit.count() == 0 ? std::nullopt : std::optional<Clock::time_point>(Clock::now() + limit);
    SetDeadline(answerDeadline_);
    response_.Clear(DeliveryOfAnswer(++answers_));
    sentPart_ = false;
    RunStep([this] { resource_->Handler(response_, request_); });
  }

  // A completion of this answer, from whichever thread, comes to the connection's own; one of an
  // earlier answer on the same connection, or for a connection that has ended, is dropped there.
  Response::Delivery DeliveryOfAnswer(std::uint64_t answer) {
    return [connection = weak_from_this(), executor = executor_, answer](Response::NextPart write) {
      asio::post(executor, [connection, answer, write = std::move(write)]() mutable {
        if (const auto self = connection.lock()) self->OnAwaited(answer, std::move(write));
      });
    };
  }

  // The handler, or a step, waits for another thread: no thread is held meanwhile.
  void AwaitAnswer(Response::Awaited awaited) {
    phase_ = Phase::Awaiting;
    atBound_ = std::move(awaited.AtBound);
    awaitBound_ = Clock::now() + awaited.Bound;
    SetDeadline(answerDeadline_ ? std::min(*answerDeadline_, *awaitBound_) : *awaitBound_);
  }

  void OnAwaited(std::uint64_t answer, Response::NextPart write) {
    if (phase_ != Phase::Awaiting || answer != answers_) return;
    phase_ = Phase::Answer;
    awaitBound_.reset();
    atBound_ = nullptr;
    SetDeadline(answerDeadline_);
    RunStep([&] { write(response_); });
  }

  void AwaitTimedOut(Clock::time_point now) {
    if (awaitBound_ && now >= *awaitBound_) {
      awaitBound_.reset();
      const std::function<void()> step = std::exchange(atBound_, nullptr);
      SetDeadline(answerDeadline_);
      if (!step) return;
      try {
        step();
      } catch (const std::exception& error) {
        if (auto log = GetLogger("WebServer").lock()) {
          log->error("Answer to {} {} failed at its bound: {}", request_->Method, request_->Path.substr(0, 200),
                     error.what());
        }
      }
      return;
    }
    if (sentPart_) return CloseNow();
    SendErrorAndClose(503, "the answer was not ready within " + DurationText(server_.settings.TimeoutAnswer));
  }

  // A handler, or a step of an answer sent in parts, then what it wrote goes out.
  template <typename Step>
  void RunStep(Step&& step) {
    try {
      step();
    } catch (const std::exception& error) {
      if (auto log = GetLogger("WebServer").lock()) {
        log->error("Answer to {} {} failed: {}", request_->Method, request_->Path.substr(0, 200), error.what());
      }
      if (!sentPart_) return SendErrorAndClose(500);
      return CloseNow();
    }
    if (std::optional<Response::Awaited> awaited = response_.TakeAwaited()) return AwaitAnswer(std::move(*awaited));
    Send();
  }

  void Send() {
    answer_ = response_.TakeUnsent();
    nextPart_ = response_.TakeNextPart();
    asio::async_write(socket_, asio::buffer(answer_), [self = shared_from_this()](const error_code& error, std::size_t) {
                        self->OnSent(error);
                      });
  }

  void OnSent(const error_code& error) {
    std::string().swap(answer_);
    if (error) return CloseNow();
    if (nextPart_) {
      sentPart_ = true;
      const Response::NextPart next = std::exchange(nextPart_, Response::NextPart());
      return RunStep([&] { next(response_); });
    }
    // The connection step: the next request on the same connection, or the end.
    deadline_.reset();
    if (!KeepsConnectionOpen(*request_)) return CloseNow();
    request_.reset();
    server_.limits.GiveBackBody(*this);
    resource_ = nullptr;
    server_.limits.Idle(*this);
    ReadRequestAndContent();
  }

  // retryAfter: the seconds after which the client may ask again (0: no such field).
  void SendErrorAndClose(int status, const std::string& detail = {}, int retryAfter = 0) {
    answer_ = ErrorAnswer(status, detail, retryAfter);
    phase_ = Phase::Closing;
    SetTimeoutOnSocket(kLingerTime);
    asio::async_write(socket_, asio::buffer(answer_), [self = shared_from_this()](const error_code& error, std::size_t) {
                        if (error) return self->CloseNow();
                        error_code ignored;
                        self->socket_.shutdown(tcp::socket::shutdown_send, ignored);
                        self->server_.limits.Idle(*self);
                        self->Linger(0);
                      });
  }

  // Reads and drops what the client still sends, holding no buffer while it waits.
  void Linger(std::size_t dropped) {
    socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this(), dropped](const error_code& error) {
                         if (error) return self->CloseNow();
                         char discard[4096];
                         error_code readError;
                         const std::size_t size = self->socket_.read_some(asio::buffer(discard), readError);
                         if (readError == asio::error::would_block) return self->Linger(dropped);
                         if (readError || dropped + size >= kLingerBytes) return self->CloseNow();
                         self->Linger(dropped + size);
                       });
  }

  Impl& server_;
  asio::io_context::executor_type executor_;
  tcp::socket socket_;
  std::string peer_;  // the client's address ("127.0.0.1")
  asio::steady_timer timer_;
  std::optional<Clock::time_point> deadline_;
  std::optional<Clock::time_point> timerExpiry_;  // while the timer waits
  // The end of the time for the current answer (TimeoutAnswer), and while it is awaited, the
  // await's bound and the step that runs there.
  std::optional<Clock::time_point> answerDeadline_;
  std::optional<Clock::time_point> awaitBound_;
  std::function<void()> atBound_;
  std::uint64_t answers_ = 0;  // answers begun on this connection
  Phase phase_ = Phase::Head;
  Clock::time_point bodyStart_;  // when the body's head had arrived
  // Bytes received and not used yet (the start of a pipelined next request, for example).
  std::string input_;
  std::shared_ptr<Request> request_;
  const CompiledResource* resource_ = nullptr;
  std::size_t contentLength_ = 0;
  Response response_;
  Response::NextPart nextPart_;
  bool sentPart_ = false;
  std::string answer_;
};

Server::Server(const ServerSettings& settings) : impl_(std::make_unique<Impl>(settings)) {
  error_code error;
  const auto address = asio::ip::make_address(settings.Address, error);
  if (error) throw boost::system::system_error(error, "address");
  const tcp::endpoint endpoint(address, settings.Port);
  tcp::acceptor& acceptor = impl_->Acceptor;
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

void Server::Resource(const std::string& pattern, const std::string& method, ResourceFunction handler,
                         std::size_t maxContent, HeadCheck check) {
  impl_->CompiledResources.push_back(CompiledResource{method, std::regex(pattern, std::regex::ECMAScript), false,
                                                      std::move(handler), maxContent, std::move(check)});
}

void Server::DefaultResource(const std::string& method, ResourceFunction handler, std::size_t maxContent,
                                HeadCheck check) {
  impl_->CompiledResources.push_back(
      CompiledResource{method, std::regex(), true, std::move(handler), maxContent, std::move(check)});
}

unsigned short Server::Port() const {
  error_code ignored;
  return impl_->Acceptor.local_endpoint(ignored).port();
}

void Server::Stop() { impl_->Stop(); }

void Server::Start() {
  std::stable_partition(impl_->CompiledResources.begin(), impl_->CompiledResources.end(),
                        [](const CompiledResource& resource) { return !resource.IsDefault; });
  asio::post(impl_->acceptContext, [this] { impl_->Accept(); });

  auto runLoop = [](asio::io_context& context) {
    for (;;) {
      try {
        context.run();
        return;
      } catch (const std::exception& error) {
        // A step that failed unexpectedly must not take the server down; go on serving.
        if (auto log = GetLogger("WebServer").lock()) log->error("I/O loop step failed: {}", error.what());
      }
    }
  };
  std::vector<std::thread> threads;
  for (auto& context : impl_->IoContexts) threads.emplace_back(runLoop, std::ref(*context));
  runLoop(impl_->acceptContext);
  for (auto& thread : threads) thread.join();
}

void Server::Impl::Stop() {
  asio::post(acceptContext, [this] {
    error_code ignored;
    Acceptor.close(ignored);
    acceptBackoff.cancel();
  });
  ConnectionLimits::Members open = limits.Stop();
  // Released outside the lock: dropping the last holder of a connection takes the lock.
  for (auto& connection : open) connection->Close();
  open.clear();
  limits.WaitUntilEmpty(kStopGrace);
  keepRunning.clear();
  for (auto& context : IoContexts) context->stop();
  acceptContext.stop();
}

void Server::Impl::Accept() {
  if (!Acceptor.is_open()) return;  // stopped
  std::shared_ptr<Connection> connection;
  try {
    connection = std::make_shared<Connection>(*this, NextContext());
  } catch (const std::exception& error) {
    return BackOff(error.what());
  }
  Acceptor.async_accept(connection->Socket(), [this, connection](const error_code& error) {
    if (error == asio::error::operation_aborted) return;
    if (error) return BackOff(error.message());
    error_code peerError;
    const tcp::endpoint peer = connection->Socket().remote_endpoint(peerError);
    bool admitted = false;
    {
      ConnectionLimits::Evicted evicted;
      admitted = !peerError && limits.Admit(connection, peer.address(), evicted);
      for (const auto& room : evicted) room.Connection->GiveWay(room.Why);
    }
    if (limits.ReadyToAccept()) {
      Accept();
    } else {
      WaitToAccept();
    }
    if (!admitted) return;  // closed with its last holder, unanswered
    error_code ignored;
    connection->Socket().set_option(tcp::no_delay(true), ignored);
    connection->Start(peer.address());
  });
}

void Server::Impl::WaitToAccept() {
  acceptBackoff.expires_after(kAcceptBackoff);
  acceptBackoff.async_wait([this](const error_code& waitError) {
    if (!waitError && limits.Resume()) Accept();
  });
}

void Server::Impl::AcceptAgain() {
  acceptBackoff.cancel();
  Accept();
}

// Out of descriptors or memory: wait instead of spinning on the same failure.
void Server::Impl::BackOff(const std::string& reason) {
  if (auto log = GetLogger("WebServer").lock()) log->warn("Accepting a connection failed: {}", reason);
  acceptBackoff.expires_after(kAcceptBackoff);
  acceptBackoff.async_wait([this](const error_code& waitError) {
    if (!waitError) Accept();
  });
}

const CompiledResource* Server::Impl::FindResource(Request& request) const {
  for (const CompiledResource& resource : CompiledResources) {
    if (resource.Method != request.Method) continue;
    if (resource.IsDefault) return &resource;
    if (std::regex_match(request.Path, request.PathMatch, resource.Pattern)) return &resource;
  }
  return nullptr;
}

}  // namespace WebServerBase
