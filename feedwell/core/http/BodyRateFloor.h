#pragma once
// The least rate at which a request body must arrive, judged over all of it: from the grace's end
// on, what has arrived must be the rate's worth of each whole second since the body's head. So a
// body that is ahead keeps its credit through a pause (a client that sent much at once and then
// waits for its disk or its network), while one that stalls is still cut, once its average has
// fallen below the floor; and a byte now and then keeps no body alive. Whole seconds, because a
// client that keeps the rate in one burst a second (the first with the head) is behind the rate's
// worth of the exact time between its bursts, and its bursts come a little late as its timer wakes.
// Its average is all that counts, so the body need only be looked at when its credit runs out
// (DueAfter), not as each byte arrives.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace WebServerBase {

class BodyRateFloor {
 public:
  // rate: bytes a second; grace: the time from the head in which no rate is asked. A zero rate or
  // grace asks none.
  BodyRateFloor(std::size_t rate, std::chrono::milliseconds grace);

  // The time from the head at which a body of which arrived bytes have come falls below the floor
  // (it is cut then, unless it has arrived whole): the first whole second whose rate's worth is
  // more than has arrived, the grace's end at the earliest; nothing when no rate is asked.
  std::optional<std::chrono::milliseconds> DueAfter(std::size_t arrived) const;
  // Why a body was cut, elapsed after its head with arrived bytes of it: the predicate of the 408
  // answer's reason.
  std::string Reason(std::chrono::milliseconds elapsed, std::size_t arrived) const;

 private:
  const std::size_t rate_;
  const std::chrono::milliseconds grace_;
};

}  // namespace WebServerBase
