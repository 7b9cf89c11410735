#pragma once
// The error category of libcurl's easy interface: each code's message is libcurl's own text.

#include <string>
#include <system_error>

namespace nut {
namespace curl {
namespace detail {

class curl_category : public std::error_category {
 public:
  const char* name() const noexcept override;
  std::string message(int value) const override;
};

}  // namespace detail

const std::error_category& GetCategory();

}  // namespace curl
}  // namespace nut
