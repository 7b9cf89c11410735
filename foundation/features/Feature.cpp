/*
 * Enters a switch in the manager's list on request and takes it out on destruction.
 */
#include "foundation/features/Feature.h"

#include "foundation/features/FeatureManager.h"

namespace dbg {

Feature::Feature(const std::string& name, const std::string& description, bool registerIt)
    : name_(name), description_(description) {
  if (registerIt) FeatureManager::Instance()->Add(this);
}

// A switch that was never added matches nothing there.
Feature::~Feature() { FeatureManager::Instance()->Remove(this); }

}  // namespace dbg
