#include "feedwell/core/http/BodyRateFloor.h"

#include <algorithm>

namespace WebServerBase {

BodyRateFloor::BodyRateFloor(std::size_t rate, std::chrono::milliseconds grace) : rate_(rate), grace_(grace) {}

std::optional<std::chrono::milliseconds> BodyRateFloor::DueAfter(std::size_t arrived) const {
  if (rate_ == 0 || grace_.count() <= 0) return std::nullopt;
  // Arrived bytes are the rate's worth of arrived / rate whole seconds: the body is behind at the
  // next one.
  const auto credit = std::chrono::seconds(static_cast<long long>(arrived / rate_) + 1);
  return std::max(grace_, std::chrono::duration_cast<std::chrono::milliseconds>(credit));
}

std::string BodyRateFloor::Reason(std::chrono::milliseconds elapsed, std::size_t arrived) const {
  return "the body must arrive at " + std::to_string(rate_) +
         " bytes a second or more on average, counted in whole seconds from its head; " +
         std::to_string(arrived) + " bytes of it arrived in " + std::to_string(elapsed.count()) + " ms";
}

}  // namespace WebServerBase
