#pragma once
// Typed value handlers that a concrete writer or reader registers for values the primitive
// operations do not cover (matrices and the like), keyed by the writer's or reader's own class and
// the value's class.

#include <functional>
#include <typeinfo>
#include <utility>
#include <vector>

namespace serial {

class IReader;
class IWriter;

using WriteHandler = std::function<bool(IWriter&, const void*)>;
using ReadHandler = std::function<bool(IReader&, void*)>;

template <class Handler>
struct HandlerEntry {
  const std::type_info* owner;  // the dynamic class of the writer or reader served
  const std::type_info* value;  // the class of value handled
  Handler handler;
};

template <class Handler>
bool HandlerKeyEquals(const HandlerEntry<Handler>& entry, const std::type_info& owner,
                      const std::type_info& value) {
  return *entry.owner == owner && *entry.value == value;
}

// A second registration for the same key replaces the handler and keeps the entry's place.
template <class Handler>
void RegisterHandlerIn(std::vector<HandlerEntry<Handler>>& handlers, const std::type_info& owner,
                       const std::type_info& value, Handler handler) {
  for (auto& entry : handlers) {
    if (HandlerKeyEquals(entry, owner, value)) {
      entry.handler = std::move(handler);
      return;
    }
  }
  handlers.push_back({&owner, &value, std::move(handler)});
}

template <class Handler>
const Handler* FindHandlerIn(const std::vector<HandlerEntry<Handler>>& handlers,
                             const std::type_info& owner, const std::type_info& value) {
  for (const auto& entry : handlers) {
    if (HandlerKeyEquals(entry, owner, value)) return &entry.handler;
  }
  return nullptr;
}

}  // namespace serial
