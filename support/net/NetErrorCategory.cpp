/*
 * Supplies the name and texts of the network layer's Boost error category and its one shared
 * instance.
 */
#include "support/net/NetErrorCategory.h"

namespace nut {
namespace detail {

const char* nut_category::name() const noexcept { return "network utilities error"; }

std::string nut_category::message(int value) const {
  switch (value) {
    case 0:
      return "no error";
    case 1:
      return "internal error";
    default:
      return "unknown error";
  }
}

}  // namespace detail

const boost::system::error_category& GetCategory() {
  // Boost tells categories without an id apart by address, so codes must share this object.
  static const detail::nut_category category;
  return category;
}

}  // namespace nut
