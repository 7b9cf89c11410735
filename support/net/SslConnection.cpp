/*
 * Runs a blocking TLS exchange as a chain of asynchronous steps on an event loop driven by the
 * calling thread. Connect passes through OnResolve, OnConnect and OnHandshake, SendRequest through
 * OnWrite, OnRead and OnShutdown, and each handler starts the next step. The loop returns when no
 * step or timer is left, so the end of a chain must cancel the deadline. connected_ and error_
 * carry the outcome back, and SendRequest writes only after a successful Connect.
 */
#include "support/net/SslConnection.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <utility>

#include <boost/asio/buffers_iterator.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <spdlog/logger.h>

#include "foundation/logging/utLogging.h"
#include "support/net/SystemRootStore.h"

namespace nut {
namespace {

namespace asio = boost::asio;
using boost::system::error_code;

// A message that finds no logger is dropped, and logging never throws into the connection.
template <typename... Args>
void Log(spdlog::level::level_enum level, fmt::format_string<Args...> format, Args&&... args) noexcept {
  try {
    if (const auto log = utGetCategoryLogger("Connection")) log->log(level, format, std::forward<Args>(args)...);
  } catch (...) {
  }
}

}  // namespace

namespace connection_calls {

verbose_verification::verbose_verification(const std::string& host) : check_(host) {}

bool verbose_verification::operator()(bool preverified, asio::ssl::verify_context& context) {
  // Zeroed, so that the log shows an empty subject when the context has no current certificate;
  // longer names are cut to fit.
  char subject[256] = {};
  if (X509* certificate = X509_STORE_CTX_get_current_cert(context.native_handle())) {
    X509_NAME_oneline(X509_get_subject_name(certificate), subject, sizeof subject);
  }
  // Called for each certificate of the chain. The host name is compared only for the peer's own
  // certificate; for issuers the check passes preverified on.
  const bool verified = check_(preverified, context);
  Log(spdlog::level::debug, "Verifying: {} (Verified: {})", subject, verified);
  return verified;
}

}  // namespace connection_calls

// Members are built in the order the header declares them: stream_ needs loop_ and context_, and
// resolver_ and deadline_ need loop_, so those two must stay first. A limit of 64 caps received_
// at 64 * 1024 = 65536 bytes.
SslConnection::SslConnection(std::size_t responseLimitKiB)
    : loop_(1),
      context_(asio::ssl::context::tls_client),
      stream_(loop_, context_),
      resolver_(loop_),
      deadline_(loop_),
      received_(responseLimitKiB * 1024) {
  context_.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_compression);
  if (SSL_CTX_set_min_proto_version(context_.native_handle(), TLS1_2_VERSION) != 1) {
    throw boost::system::system_error(
        error_code(static_cast<int>(ERR_get_error()), asio::error::get_ssl_category()), "context");
  }
}

SslConnection::~SslConnection() {
  Abort();
  // The loop does not run again from here; handlers still queued are destroyed uncalled together
  // with loop_.
  deadlineArmed_ = false;
  try {
    deadline_.cancel();
  } catch (...) {
  }
}

bool SslConnection::Connect(const std::string& host, unsigned short port, std::int64_t timeoutSeconds) {
  Log(spdlog::level::trace, "Starting connection ({})", Identity());
  connected_ = false;
  try {
    // ERR_get_error returns the oldest queued error, so leftovers must go first or a failure below
    // would report the wrong cause.
    ERR_clear_error();
    // The name travels in the first handshake message, so it has to be set before the handshake
    // starts.
    if (SSL_set_tlsext_host_name(stream_.native_handle(), host.c_str()) != 1) {
      error_ = error_code(static_cast<int>(ERR_get_error()), asio::error::get_ssl_category());
      Log(spdlog::level::err, "Error setting SNI hostname: {}", error_.message());
      return false;
    }
    ERR_clear_error();
    // Without trusted roots the context trusts nothing and the handshake fails.
    if (!LoadRootStoreInto(context_.native_handle())) {
      Log(spdlog::level::err, "Connect Failure: ({})", "no trusted root certificates");
    }
    error_code error;
    stream_.set_verify_mode(verify_ ? asio::ssl::verify_peer : asio::ssl::verify_none, error);
    if (!error) stream_.set_verify_callback(connection_calls::verbose_verification(host), error);
    if (error) {
      error_ = error;
      Log(spdlog::level::err, "Connect Failure: ({})", error.message());
      return false;
    }
    resolver_.async_resolve(host, std::to_string(port), asio::ip::tcp::resolver::address_configured,
                            [this](const error_code& e, const asio::ip::tcp::resolver::results_type& r) {
                              OnResolve(e, r);
                            });
    // Handlers run only inside RunLoop, so the deadline is armed before the first step can
    // complete.
    StartDeadline(timeoutSeconds);
    RunLoop();
  } catch (const std::exception& e) {
    connected_ = false;
    Log(spdlog::level::err, "Connect Failure: ({})", e.what());
  }
  return connected_;
}

void SslConnection::SendRequest(const std::string& request, std::int64_t timeoutSeconds) {
  Log(spdlog::level::trace, "Sending request ({})", Identity());
  if (!connected_) {
    error_ = asio::error::not_connected;
    Log(spdlog::level::err, "Write Failure: ({})", error_.message());
    return;
  }
  try {
    // The buffer refers to request without copying it; the string stays alive because this call
    // blocks in RunLoop.
    asio::async_write(stream_, asio::buffer(request),
                      [this](const error_code& e, std::size_t) { OnWrite(e); });
    StartDeadline(timeoutSeconds);
    RunLoop();
  } catch (const boost::system::system_error& e) {
    Log(spdlog::level::err, "Error running service. Code: {}. Msg: {}", e.code().value(), e.what());
  } catch (const std::exception& e) {
    Log(spdlog::level::err, "Exception throw sending request: {}", e.what());
  }
}

std::string SslConnection::GetResponse() const {
  // AppendResponse takes the same lock, so a reader on another thread gets the text before or
  // after an append, not in between.
  std::lock_guard<std::mutex> lock(mutex_);
  return response_;
}

void SslConnection::AppendResponse(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  response_ += text;
}

void SslConnection::Abort() {
  // The mutex is not recursive, so nothing called below may lock it again.
  std::lock_guard<std::mutex> lock(mutex_);
  Log(spdlog::level::trace, "Aborting connection ({})", Identity());
  error_code ignored;
  stream_.lowest_layer().close(ignored);
  if (!loop_.stopped()) loop_.stop();
}

bool SslConnection::LoadRootStoreInto(SSL_CTX* context) {
  X509_STORE* store = LoadSystemRootStore();
  if (!store) return false;
  // The context takes ownership of the store and frees its previous one, so the store must not be
  // freed here.
  SSL_CTX_set_cert_store(context, store);
  return true;
}

void SslConnection::OnResolve(const error_code& error,
                              const asio::ip::tcp::resolver::results_type& endpoints) {
  if (error) return Fail(error, "Resolve");
  // Tries the resolved endpoints in turn until one accepts.
  asio::async_connect(stream_.lowest_layer(), endpoints,
                      [this](const error_code& e, const asio::ip::tcp::endpoint&) { OnConnect(e); });
}

void SslConnection::OnConnect(const error_code& error) {
  if (error) return Fail(error, "Connect");
  stream_.async_handshake(asio::ssl::stream_base::client, [this](const error_code& e) { OnHandshake(e); });
}

void SslConnection::OnHandshake(const error_code& error) {
  if (error) return Fail(error, "Handshake");
  connected_ = true;
  // The timer is the last pending work; without this RunLoop would block until the time-out had
  // passed.
  CancelDeadline();
}

void SslConnection::OnWrite(const error_code& error) {
  if (error) return Fail(error, "Write");
  // Reads until the stream ends or received_ is full, so a peer that keeps the connection open is
  // ended by the deadline.
  asio::async_read(stream_, received_, [this](const error_code& e, std::size_t) { OnRead(e); });
}

void SslConnection::OnRead(const error_code& error) {
  const auto data = received_.data();
  std::string text(asio::buffers_begin(data), asio::buffers_end(data));
  received_.consume(received_.size());
  AppendResponse(text);

  // A read to the end of the stream ends only with an error code; without one the buffer is full.
  const bool cut = !error && received_.max_size() <= text.size();
  error_code end = error;
  if (cut) {
    end = asio::error::message_size;
    // With a limit of 1 KiB, 1024 bytes read without an error count as cut, even if the peer had
    // nothing more to send.
    error_ = end;
  } else if (error && error != asio::error::eof && error != asio::ssl::error::stream_truncated) {
    error_ = error;
  }
  Log(spdlog::level::debug, "SC: Read Complete. ({}, {})", end.value(), end.message());
  if (cut) {
    // The peer is still sending: a polite shutdown would only wait for it, so drop the connection.
    connected_ = false;
    CloseSocket();
    CancelDeadline();
    return;
  }
  // The deadline stays armed, so that it bounds the shutdown too.
  stream_.async_shutdown([this](const error_code& e) { OnShutdown(e); });
}

// The shutdown's own error is ignored, since OnRead has already settled the outcome.
void SslConnection::OnShutdown(const error_code&) {
  connected_ = false;
  CloseSocket();
  CancelDeadline();
}

void SslConnection::OnDeadline(const error_code& error) {
  if (error == asio::error::operation_aborted || !deadlineArmed_) return;
  // The timer was armed anew after this wait had expired, so wait for the new expiry instead.
  if (deadline_.expiry() > asio::steady_timer::clock_type::now()) {
    deadline_.async_wait([this](const error_code& e) { OnDeadline(e); });
    return;
  }
  deadlineArmed_ = false;
  error_ = asio::error::timed_out;
  connected_ = false;
  // Stopping the loop keeps the handlers of the steps cancelled below from running in this
  // RunLoop, where Fail would overwrite the time-out in error_.
  loop_.stop();
  resolver_.cancel();
  auto& socket = stream_.lowest_layer();
  if (socket.is_open()) {
    error_code failure;
    socket.cancel(failure);
    if (failure) {
      Log(spdlog::level::err, "Error reaching deadline. Code: {}. Msg: {}", failure.value(),
          failure.message());
    }
    CloseSocket();
  }
}

void SslConnection::StartDeadline(std::int64_t timeoutSeconds) {
  // Setting a new expiry also cancels a wait still pending; its handler then gets
  // operation_aborted and returns.
  deadline_.expires_after(std::chrono::seconds(timeoutSeconds));
  deadlineArmed_ = true;
  deadline_.async_wait([this](const error_code& e) { OnDeadline(e); });
}

void SslConnection::CancelDeadline() {
  // A wait that has already expired cannot be cancelled; the flag makes its handler do nothing.
  deadlineArmed_ = false;
  deadline_.cancel();
}

void SslConnection::RunLoop() {
  // After running out of work or being stopped, the loop stays stopped, and run would return at
  // once without this.
  loop_.restart();
  loop_.run();
}

void SslConnection::CloseSocket() {
  error_code error;
  stream_.lowest_layer().close(error);
  if (error) {
    Log(spdlog::level::err, "Error closing socket. Code: {}. Msg: {}", error.value(), error.message());
  }
}

void SslConnection::Fail(const error_code& error, const char* what) {
  error_ = error;
  connected_ = false;
  Log(spdlog::level::err, "{} Failure: ({})", what, error.message());
  // No next step was started, so the timer is all that still holds the loop.
  CancelDeadline();
}

std::string SslConnection::Identity() const {
  // The object's address as a decimal number, to tell connections apart in the log.
  return std::to_string(reinterpret_cast<std::uintptr_t>(this));
}

}  // namespace nut
