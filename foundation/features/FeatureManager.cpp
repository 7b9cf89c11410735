/*
 * Keeps plain pointers to switches owned elsewhere and reads or changes their states. Calls by
 * name go through Find and calls by position through At. A position holds only until the list
 * changes: Describe sorts it in place and Remove closes the gap.
 */
#include "foundation/features/FeatureManager.h"

#include <algorithm>
#include <string_view>

#include "foundation/features/Feature.h"

namespace dbg {

FeatureManager* FeatureManager::Instance() {
  static FeatureManager* const manager = new FeatureManager;
  return manager;
}

Feature* FeatureManager::Find(const std::string& name) const {
  for (Feature* feature : features_) {
    // Only the stored name is cut at a zero character; the requested one is compared whole.
    if (std::string_view(feature->GetName().c_str()) == name) return feature;
  }
  return nullptr;
}

void FeatureManager::Add(Feature* feature) {
  if (feature && !Find(feature->GetName())) features_.push_back(feature);
}

void FeatureManager::Enable(const std::string& name) { SetEnabled(name, 1); }

void FeatureManager::SetEnabled(const std::string& name, std::int32_t value) {
  if (Feature* feature = Find(name)) feature->enabled_ = value;
}

void FeatureManager::Toggle(const std::string& name) {
  // The old number is not remembered: a state of 5 toggled twice ends at 1.
  if (Feature* feature = Find(name)) feature->enabled_ = feature->enabled_ == 0 ? 1 : 0;
}

void FeatureManager::ToggleAt(std::int32_t index) {
  const std::string name = GetName(index);
  // An empty name is how GetName reports a position outside the list.
  if (!name.empty()) Toggle(name);
}

std::int32_t FeatureManager::GetState(const std::string& name) const {
  const Feature* feature = Find(name);
  return feature ? feature->GetState() : 0;
}

bool FeatureManager::IsEnabled(const std::string& name) const { return GetState(name) != 0; }

std::int32_t FeatureManager::GetCount() const {
  return static_cast<std::int32_t>(features_.size());
}

std::string FeatureManager::GetName(std::int32_t index) const {
  const Feature* feature = At(index);
  return feature ? feature->GetName() : std::string();
}

std::string FeatureManager::GetDescription(std::int32_t index) const {
  const Feature* feature = At(index);
  return feature ? feature->GetDescription() : std::string();
}

std::string FeatureManager::Describe(bool withIndex, const std::string& suffix) {
  std::stable_sort(features_.begin(), features_.end(), [](const Feature* a, const Feature* b) {
    // Compared as on or off, so states 5 and -2 rank equal and the name decides.
    if (a->IsEnabled() != b->IsEnabled()) return a->IsEnabled();
    return a->GetName() < b->GetName();
  });
  std::string listing;
  for (size_t i = 0; i < features_.size(); ++i) {
    const Feature& feature = *features_[i];
    listing += feature.IsEnabled() ? " + " : " - ";
    if (withIndex) listing += std::to_string(i) + " ";
    listing += feature.GetName() + " : " + feature.GetDescription() + suffix;
  }
  return listing;
}

const Feature* FeatureManager::At(std::int32_t index) const {
  // Negative values must go before the cast, which would turn -1 into a huge position.
  if (index < 0 || index >= GetCount()) return nullptr;
  return features_[static_cast<size_t>(index)];
}

void FeatureManager::Remove(const Feature* feature) {
  // Matches by address, so destroying an unlisted switch leaves a listed one of the same name in
  // place.
  features_.erase(std::remove(features_.begin(), features_.end(), feature), features_.end());
}

}  // namespace dbg
