#pragma once
// The process-wide list of feature switches: asks whether a feature is on, switches features by
// name, and lists them. Switches register during start-up; afterwards one thread at a time asks
// and changes. Nothing is locked, and nothing stores the states.

#include <cstdint>
#include <string>
#include <vector>

namespace dbg {

class Feature;

class FeatureManager {
 public:
  // Made on first use (thread-safe) and never destroyed, so that switches may still leave it
  // during static destruction.
  static FeatureManager* Instance();

  FeatureManager(const FeatureManager&) = delete;
  FeatureManager& operator=(const FeatureManager&) = delete;

  // The first switch whose name, read up to its first zero character, is exactly this one.
  Feature* Find(const std::string& name) const;
  // Appends the switch unless one of its name is registered; null does nothing.
  void Add(Feature* feature);

  // Names that are not registered change nothing.
  void Enable(const std::string& name);
  void SetEnabled(const std::string& name, std::int32_t value);
  void Toggle(const std::string& name);
  // By position in the list (the order of the last listing); other positions change nothing.
  void ToggleAt(std::int32_t index);

  // 0 and false for names that are not registered.
  std::int32_t GetState(const std::string& name) const;
  bool IsEnabled(const std::string& name) const;

  std::int32_t GetCount() const;
  // Empty for positions outside the list.
  std::string GetName(std::int32_t index) const;
  std::string GetDescription(std::int32_t index) const;

  // Sorts the list, switches that are on first and then by name, and answers one entry per
  // switch: " + " or " - ", the position and a blank when asked, the name, " : ", the
  // description and the suffix.
  std::string Describe(bool withIndex, const std::string& suffix);

 private:
  friend class Feature;

  FeatureManager() = default;
  const Feature* At(std::int32_t index) const;
  void Remove(const Feature* feature);

  std::vector<Feature*> features_;
};

}  // namespace dbg
