/*
 * Ties easy handles to libcurl's process-wide initialisation and turns its result codes into
 * exceptions. Each constructed CurlEasy shares the one Curl and checks its stored result before
 * asking for a handle.
 */
#include "glaskin/CurlEasy.h"

#include <utility>

namespace nut {
namespace internal {

Curl::Curl() : initResult_(curl_global_init(CURL_GLOBAL_ALL), curl::GetCategory()) {}

Curl::~Curl() {
  // An error code tests true on failure, so only a successful initialisation is matched by a
  // cleanup.
  if (!initResult_) curl_global_cleanup();
}

std::shared_ptr<Curl> Curl::RequestHandle() {
  static const std::shared_ptr<Curl> instance(new Curl());
  return instance;
}

CurlEasy::CurlEasy() : curl_(Curl::RequestHandle()) {
  if (curl_->InitResult()) throw std::system_error(curl_->InitResult());
  handle_ = curl_easy_init();
  if (!handle_) throw std::system_error(CURLE_FAILED_INIT, curl::GetCategory());
}

CurlEasy::~CurlEasy() { Cleanup(); }

CurlEasy::CurlEasy(CurlEasy&& other) noexcept
    : curl_(std::move(other.curl_)), handle_(std::exchange(other.handle_, nullptr)) {}

CurlEasy& CurlEasy::operator=(CurlEasy&& other) noexcept {
  // The temporary takes over the new handle, swaps it in and frees the old one when destroyed.
  // Moving an object to itself keeps its handle.
  CurlEasy(std::move(other)).swap(*this);
  return *this;
}

void CurlEasy::swap(CurlEasy& other) noexcept {
  std::swap(curl_, other.curl_);
  std::swap(handle_, other.handle_);
}

void CurlEasy::Perform() {
  if (handle_) Check(curl_easy_perform(handle_));
}

void CurlEasy::Reset() { curl_easy_reset(Handle()); }

void CurlEasy::Cleanup() {
  if (handle_) curl_easy_cleanup(handle_);
  // Keeps the destructor from freeing the handle again after an explicit Cleanup.
  handle_ = nullptr;
}

CURL* CurlEasy::Handle() const {
  if (!handle_) throw std::runtime_error("Null handle accessed");
  return handle_;
}

void CurlEasy::Check(CURLcode code) {
  if (code != CURLE_OK) throw std::system_error(code, curl::GetCategory());
}

}  // namespace internal
}  // namespace nut
