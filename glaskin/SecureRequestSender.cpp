/*
 * Carries one HTTP request to an HTTPS server through libcurl and gathers the answer's status,
 * head and body. Send clears what the previous exchange left, sets every option on a new handle,
 * performs the transfer and frees the handle again. During the transfer libcurl calls back into
 * OnSslContext for the trusted roots and into OnData for each piece of the head and body. The
 * mutex guards the handle, which Send and Reset both replace. Failures come back as result codes
 * and log lines, with the error code kept in lastError_ when the exception carries one.
 */
#include "glaskin/SecureRequestSender.h"

#include <exception>
#include <new>
#include <stdexcept>
#include <vector>

#include "foundation/logging/utLogging.h"
#include "support/net/SslConnection.h"

namespace {

const char kCategory[] = "SecReqSender";
const std::int32_t kError = 4;

void LogError(const char* format, const std::exception& error) {
  const std::string message = *error.what() ? error.what() : "Unknown exception";
  utLogFormatToCategory(kCategory, kError, format, message);
}

// Frees the header list however the exchange ends.
struct HeaderList {
  ~HeaderList() { curl_slist_free_all(list); }
  void Append(const std::string& line) {
    // curl_slist_append gives null on failure and leaves the old list as it was, so the member
    // changes only after the check; assigning at once would leak the earlier lines.
    curl_slist* longer = curl_slist_append(list, line.c_str());
    if (!longer) throw std::bad_alloc();
    list = longer;
  }
  curl_slist* list = nullptr;
};

}  // namespace

SecureRequestSender::SecureRequestSender(bool verify) : verify_(verify) {}

SecureRequestSender::~SecureRequestSender() = default;

void SecureRequestSender::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  handle_.reset();
  lastError_.clear();
  responseBody_.clear();
}

int SecureRequestSender::Send(const std::string& host, std::uint32_t port, const nut::HttpRequest& request,
                              long timeoutSeconds) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    handle_.reset();
  }
  lastError_.clear();
  responseHeaders_.clear();
  responseBody_.clear();
  responseCode_ = 0;
  if (request.Target().empty()) return kRequestFailed;

  std::unique_lock<std::mutex> lock(mutex_);
  // libcurl keeps only the pointer to this list, so it must live until the transfer is over; the
  // handle is freed before it at the end of Send.
  HeaderList headers;
  int result = kSent;
  try {
    handle_ = std::make_shared<nut::internal::CurlEasy>();
    for (const std::string& line : request.GetHeaderLines()) headers.Append(line);
    std::string url = request.BuildUrl("https", host, port);
    if (url.empty()) throw std::runtime_error("no valid host or target for the request");
    const std::string query = request.GetQueryString();
    if (!query.empty()) url += "?" + query;
    const bool post = request.Method() == nut::kHttpPost;
    nut::internal::CurlEasy& easy = *handle_;
    easy.SetOption(CURLOPT_HTTPHEADER, headers.list);
    easy.SetOption(CURLOPT_URL, url.c_str());
    easy.SetOption(CURLOPT_POST, post ? 1L : 0L);
    if (post && !request.Body().empty()) {
      // libcurl does not copy the body here, so the request must stay unchanged until Perform
      // returns. The explicit size lets a body with zero bytes go out whole.
      easy.SetOption(CURLOPT_POSTFIELDS, request.Body().c_str());
      easy.SetOption(CURLOPT_POSTFIELDSIZE, static_cast<long>(request.Body().size()));
    }
    easy.SetOption(CURLOPT_HEADERFUNCTION, &SecureRequestSender::OnData);
    easy.SetOption(CURLOPT_HEADERDATA, &responseHeaders_);
    easy.SetOption(CURLOPT_WRITEFUNCTION, &SecureRequestSender::OnData);
    easy.SetOption(CURLOPT_WRITEDATA, &responseBody_);
    easy.SetOption(CURLOPT_NOPROGRESS, 1L);
    easy.SetOption(CURLOPT_FOLLOWLOCATION, 1L);
    // The report never leaves in clear text, not even after a redirect.
    easy.SetOption(CURLOPT_PROTOCOLS_STR, "https");
    easy.SetOption(CURLOPT_REDIR_PROTOCOLS_STR, "https");
    easy.SetOption(CURLOPT_FORBID_REUSE, 1L);
    easy.SetOption(CURLOPT_TIMEOUT, timeoutSeconds);
    easy.SetOption(CURLOPT_SSL_VERIFYPEER, verify_ ? 1L : 0L);
    easy.SetOption(CURLOPT_SSL_VERIFYHOST, verify_ ? 2L : 0L);
    easy.SetOption(CURLOPT_SSL_CTX_FUNCTION, &SecureRequestSender::OnSslContext);
  } catch (const std::system_error& error) {
    lastError_ = error.code();
    result = kRequestFailed;
    LogError("Request creation failed: {}", error);
  } catch (const std::exception& error) {
    result = kRequestFailed;
    LogError("Runtime error creating request: {}", error);
  }

  if (result == kSent) {
    lock.unlock();
    lock.lock();
    try {
      // A Reset on another thread can take the lock between the unlock and lock above and drop the
      // handle; the call then ends as kRequestFailed.
      if (!handle_) throw std::runtime_error("Null handle accessed");
      handle_->Perform();
      handle_->GetInfo(CURLINFO_RESPONSE_CODE, &responseCode_);
    } catch (const std::system_error& error) {
      lastError_ = error.code();
      result = kExchangeFailed;
      LogError("Request failed: {}", error);
    } catch (const std::exception& error) {
      result = kRequestFailed;
      LogError("Runtime error in request: {}", error);
    }
  }
  handle_.reset();
  return result;
}

std::size_t SecureRequestSender::OnData(char* data, std::size_t size, std::size_t count, void* text) {
  const std::size_t length = size * count;
  auto* target = static_cast<std::string*>(text);
  // The text never exceeds the limit, so this subtraction cannot wrap, as a sum could. With
  // 1,048,000 bytes kept, a piece of 576 still fits and one of 577 is refused.
  if (length > kMaxResponseBytes - target->size()) return 0;
  try {
    target->append(data, length);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return length;
}

CURLcode SecureRequestSender::OnSslContext(CURL*, void* context, void*) {
  return nut::SslConnection::LoadRootStoreInto(static_cast<SSL_CTX*>(context)) ? CURLE_OK
                                                                                : CURLE_SSL_CACERT_BADFILE;
}
