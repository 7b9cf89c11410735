/*
 * Lets libcurl's easy result codes travel in std::error_code and std::system_error.
 */
#include "glaskin/CurlErrorCategory.h"

#include <curl/curl.h>

namespace nut {
namespace curl {

const char* detail::curl_category::name() const noexcept { return "libcurl easy interface error"; }

std::string detail::curl_category::message(int value) const {
  return curl_easy_strerror(static_cast<CURLcode>(value));
}

const std::error_category& GetCategory() {
  // Error categories compare by address, so every caller must get this same object.
  static const detail::curl_category category;
  return category;
}

}  // namespace curl
}  // namespace nut
