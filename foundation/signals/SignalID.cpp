#include "foundation/signals/SignalID.h"

#include <atomic>

namespace cb {

namespace {
// Constant-initialised, so it is ready before any static SignalID of any file is built.
std::atomic<std::uint64_t> lastNumber{0};
}  // namespace

SignalID::SignalID() : number_(lastNumber.fetch_add(1) + 1) {}

}  // namespace cb
