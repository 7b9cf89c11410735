#pragma once
// libcurl's global state and easy handles as values: Curl owns the process's global initialisation,
// CurlEasy one easy handle. Failures throw std::system_error in the category
// "libcurl easy interface error"; use of a handle that is gone throws std::runtime_error.

#include <memory>
#include <stdexcept>
#include <system_error>

#include <curl/curl.h>

#include "glaskin/CurlErrorCategory.h"

namespace nut {
namespace internal {

class Curl {
 public:
  // The one instance, made on first use; its initialisation's result is InitResult().
  static std::shared_ptr<Curl> RequestHandle();
  ~Curl();

  Curl(const Curl&) = delete;
  Curl& operator=(const Curl&) = delete;

  const std::error_code& InitResult() const { return initResult_; }

 private:
  Curl();
  std::error_code initResult_;
};

class CurlEasy {
 public:
  // Throws the global initialisation's error, or CURLE_FAILED_INIT when no handle can be made.
  CurlEasy();
  ~CurlEasy();

  CurlEasy(CurlEasy&& other) noexcept;
  CurlEasy& operator=(CurlEasy&& other) noexcept;
  CurlEasy(const CurlEasy&) = delete;
  CurlEasy& operator=(const CurlEasy&) = delete;
  void swap(CurlEasy& other) noexcept;

  template <typename Value>
  void SetOption(CURLoption option, Value value) {
    Check(curl_easy_setopt(Handle(), option, value));
  }
  template <typename Value>
  void GetInfo(CURLINFO info, Value* out) {
    Check(curl_easy_getinfo(Handle(), info, out));
  }
  // Does nothing without a handle.
  void Perform();
  // Back to the default options.
  void Reset();
  // Frees the handle; later use throws.
  void Cleanup();

 private:
  CURL* Handle() const;
  static void Check(CURLcode code);

  std::shared_ptr<Curl> curl_;
  CURL* handle_ = nullptr;
};

}  // namespace internal
}  // namespace nut
