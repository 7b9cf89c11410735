#pragma once
// Sends one HTTP request over HTTPS with libcurl and keeps the answer. The server must present a
// certificate that chains to one of the system's trusted roots and names the host; redirects are
// followed over HTTPS only; each of the answer's head and body is kept up to kMaxResponseBytes,
// and a longer answer fails the exchange. One attempt, no fallback to plain HTTP.
// Failures are logged on the category "SecReqSender".

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

#include "glaskin/CurlEasy.h"
#include "support/net/HttpRequest.h"

class SecureRequestSender {
 public:
  static constexpr std::size_t kMaxResponseBytes = 1024 * 1024;

  // Send's results.
  static constexpr int kSent = 0;
  static constexpr int kExchangeFailed = 1;
  static constexpr int kRequestFailed = 2;

  explicit SecureRequestSender(bool verify);
  ~SecureRequestSender();

  SecureRequestSender(const SecureRequestSender&) = delete;
  SecureRequestSender& operator=(const SecureRequestSender&) = delete;

  // kSent when an answer arrived and its status was read (any status); kExchangeFailed when the
  // connection, TLS, the certificate, the time limit or the transfer failed; kRequestFailed when the
  // request could not be built (an empty target, a host that is no host) or a run-time error occurred.
  int Send(const std::string& host, std::uint32_t port, const nut::HttpRequest& request, long timeoutSeconds);
  // Frees the handle, clears the last error and the body.
  void Reset();

  long ResponseCode() const { return responseCode_; }
  const std::string& ResponseHeaders() const { return responseHeaders_; }
  const std::string& ResponseBody() const { return responseBody_; }
  const std::error_code& LastError() const { return lastError_; }

  // libcurl's header and write callback: appends to the std::string given as user data; 0 (which
  // ends the transfer) when the text would pass kMaxResponseBytes or memory runs out.
  static std::size_t OnData(char* data, std::size_t size, std::size_t count, void* text);
  // libcurl's TLS-context callback: the system's trusted roots replace the context's store.
  static CURLcode OnSslContext(CURL* handle, void* context, void* user);

 private:
  bool Prepare(const std::string& host, std::uint32_t port, const nut::HttpRequest& request, long timeoutSeconds,
               curl_slist*& headers);

  const bool verify_;
  std::mutex mutex_;
  std::string responseHeaders_;
  std::string responseBody_;
  long responseCode_ = 0;
  std::shared_ptr<nut::internal::CurlEasy> handle_;
  std::error_code lastError_;
};
