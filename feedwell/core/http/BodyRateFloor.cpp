#include "feedwell/core/http/BodyRateFloor.h"

#include <algorithm>

namespace WebServerBase {

BodyRateFloor::BodyRateFloor(std::size_t rate, std::chrono::milliseconds grace) : rate_(rate), grace_(grace) {}

std::optional<std::chrono::milliseconds> BodyRateFloor::DueAfter(std::size_t arrived) const {
  if (rate_ == 0 || grace_.count() <= 0) return std::nullopt;
  // The first whole millisecond at which the rate's worth is more than what has arrived: arrived
  // bytes keep a body above the floor for arrived / rate seconds. A body is bounded far below where
  // the product would overflow.
  const auto credit = std::chrono::milliseconds(static_cast<long long>(arrived * 1000 / rate_) + 1);
  return std::max(grace_, credit);
}

std::string BodyRateFloor::Reason(std::chrono::milliseconds elapsed, std::size_t arrived) const {
  return "the body must arrive at " + std::to_string(rate_) + " bytes a second or more on average, from its head; " +
         std::to_string(arrived) + " bytes of it arrived in " + std::to_string(elapsed.count()) + " ms";
}

}  // namespace WebServerBase
