/*
 * Gives each new job its random identifier: the system's random source seeds a generator, whose
 * four 32-bit outputs fill the 16 bytes before the version and variant bits are put in.
 */
#include "feedwell/core/PendingToolpath.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <random>
#include <stdexcept>

namespace {

// Fills the whole state of a Mersenne Twister straight from the system's random source.
struct SystemRandomSeed {
  using result_type = std::uint32_t;

  template <typename Iterator>
  void generate(Iterator begin, Iterator end) {
    for (Iterator word = begin; word != end; ++word) {
      std::uint32_t value = 0;
      // A call interrupted by a signal is repeated; another error throws, so no identifier is made
      // from an unfilled seed.
      while (::getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) {
        if (errno != EINTR) throw std::runtime_error("no system random source");
      }
      *word = value;
    }
  }
};

}  // namespace

ToolpathId NewToolpathId() {
  SystemRandomSeed seed;
  std::mt19937 generator(seed);
  ToolpathId id{};
  for (int word = 0; word < 4; ++word) {
    const std::uint32_t value = generator();
    for (int byte = 0; byte < 4; ++byte) id.data[word * 4 + byte] = static_cast<std::uint8_t>(value >> (8 * byte));
  }
  // These bits go in after the loop, which writes all 16 bytes and would overwrite them; 0xFF here
  // becomes 0xBF.
  id.data[8] = static_cast<std::uint8_t>((id.data[8] & 0x3F) | 0x80);  // RFC 4122 variant
  id.data[6] = static_cast<std::uint8_t>((id.data[6] & 0x0F) | 0x40);  // version 4
  return id;
}

PendingToolpath::PendingToolpath() : Id(NewToolpathId()) {}
