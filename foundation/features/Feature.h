#pragma once
// A named on/off switch for debugging and trial features. It starts off; its state is changed
// through the FeatureManager, and the code that owns the switch reads the state straight from it.

#include <cstdint>
#include <string>

namespace dbg {

class Feature {
 public:
  // With registerIt, joins the process-wide manager unless a switch of that name is already
  // there (then that one answers for the name and this one stays outside).
  Feature(const std::string& name, const std::string& description, bool registerIt);
  // Leaves the manager, so that it never lists a destroyed switch.
  ~Feature();

  Feature(const Feature&) = delete;
  Feature& operator=(const Feature&) = delete;

  const std::string& GetName() const { return name_; }
  const std::string& GetDescription() const { return description_; }
  // 0 is off, any other value on.
  std::int32_t GetState() const { return enabled_; }
  bool IsEnabled() const { return enabled_ != 0; }

 private:
  friend class FeatureManager;

  std::string name_;
  std::string description_;
  std::int32_t enabled_ = 0;
};

}  // namespace dbg
