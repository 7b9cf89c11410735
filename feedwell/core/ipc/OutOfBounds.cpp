#include "feedwell/core/ipc/OutOfBounds.h"

#include <fmt/format.h>

std::string OutOfBounds::Why() const {
  const std::string name = of == nullptr ? std::string(field) : fmt::format("{} of {}", field, of);
  return fmt::format("was written into by another program ({} was {}, out of bounds)", name, value);
}
