#pragma once
// What a sender knows of its signals, whose argument types differ.

namespace cb {
namespace detail {

class ISignal {
 public:
  virtual ~ISignal() = default;
  // Drops every callable, so that an emission still running when the sender goes calls nobody
  // further.
  virtual void RemoveAll() = 0;
};

}  // namespace detail
}  // namespace cb
