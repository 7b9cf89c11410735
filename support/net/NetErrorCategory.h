#pragma once
// The network layer's own error category: 0 "no error", 1 "internal error", others "unknown error".

#include <string>

#include <boost/system/error_code.hpp>

namespace nut {
namespace detail {

class nut_category : public boost::system::error_category {
 public:
  const char* name() const noexcept override;
  std::string message(int value) const override;
};

}  // namespace detail

const boost::system::error_category& GetCategory();

}  // namespace nut
