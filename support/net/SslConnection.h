#pragma once
// A blocking HTTPS client connection: one object opens one TLS connection to one host, sends one
// request text and collects the whole response text. It owns its event loop and runs it in the
// caller's thread, so each operation blocks until its steps have finished, failed or run out of time.
// Peers are verified against the system's trusted roots (LoadSystemRootStore, which honours
// SSL_CERT_FILE and SSL_CERT_DIR) with host-name verification; TLS 1.2 is the oldest version spoken.
// Progress and failures go to the logger "Connection".

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/system/error_code.hpp>

namespace nut {
namespace connection_calls {

// Certificate check: host-name verification for the expected host, logged at debug level.
class verbose_verification {
 public:
  explicit verbose_verification(const std::string& host);
  bool operator()(bool preverified, boost::asio::ssl::verify_context& context);

 private:
  boost::asio::ssl::host_name_verification check_;
};

}  // namespace connection_calls

class SslConnection {
 public:
  // The response text keeps at most responseLimitKiB KiB; an answer that reaches the limit ends the
  // connection there, with the error "message too long" recorded. Throws boost::system::system_error
  // when the TLS context cannot be created.
  explicit SslConnection(std::size_t responseLimitKiB);
  ~SslConnection();

  SslConnection(const SslConnection&) = delete;
  SslConnection& operator=(const SslConnection&) = delete;

  // Resolves, connects and completes the TLS handshake within the time-out; true when connected.
  // A failed step returns at once with its error recorded; the time-out records "timed out".
  bool Connect(const std::string& host, unsigned short port, std::int64_t timeoutSeconds);
  // Writes the request, reads until the peer ends the stream and shuts TLS down, all within the
  // time-out. Does nothing but record "not connected" unless Connect succeeded.
  void SendRequest(const std::string& request, std::int64_t timeoutSeconds);

  std::string GetResponse() const;
  void AppendResponse(const std::string& text);

  int GetErrorValue() const { return error_.value(); }
  std::string GetErrorMessage() const { return error_.message(); }
  const boost::system::error_code& GetError() const { return error_; }

  // Closes the socket and stops the event loop.
  void Abort();

  // Makes the system's trusted roots (LoadSystemRootStore) the context's certificate store, in place
  // of the one it had; false, context unchanged, when no root certificate loads.
  static bool LoadRootStoreInto(SSL_CTX* context);

 private:
  void OnResolve(const boost::system::error_code& error,
                 const boost::asio::ip::tcp::resolver::results_type& endpoints);
  void OnConnect(const boost::system::error_code& error);
  void OnHandshake(const boost::system::error_code& error);
  void OnWrite(const boost::system::error_code& error);
  void OnRead(const boost::system::error_code& error);
  void OnShutdown(const boost::system::error_code& error);
  void OnDeadline(const boost::system::error_code& error);

  void StartDeadline(std::int64_t timeoutSeconds);
  void CancelDeadline();
  void RunLoop();
  void CloseSocket();
  // Records the error of a failed step, logs it and lets the loop run out of work.
  void Fail(const boost::system::error_code& error, const char* what);
  std::string Identity() const;

  boost::asio::io_context loop_;
  boost::asio::ssl::context context_;
  boost::asio::ssl::stream<boost::asio::ip::tcp::socket> stream_;
  boost::asio::ip::tcp::resolver resolver_;
  boost::asio::steady_timer deadline_;
  bool deadlineArmed_ = false;
  bool connected_ = false;
  std::string response_;
  mutable std::mutex mutex_;
  boost::asio::streambuf received_;
  boost::system::error_code error_;
  bool verify_ = true;
};

}  // namespace nut
