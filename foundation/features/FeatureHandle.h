#pragma once
// The owner of a switch that a static initialiser makes on the heap: it keeps the switch for the
// life of the process and deletes it at exit.

#include <memory>

#include "foundation/features/Feature.h"

namespace dbg {

class FeatureHandle {
 public:
  explicit FeatureHandle(Feature* feature) : feature_(feature) {}

  Feature* Get() const { return feature_.get(); }
  Feature* operator->() const { return feature_.get(); }

 private:
  std::unique_ptr<Feature> feature_;
};

}  // namespace dbg
