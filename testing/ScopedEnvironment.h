#pragma once
// Sets or unsets environment variables for the lifetime of the object, then restores them.

#include <optional>
#include <string>
#include <utility>
#include <vector>

class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ~ScopedEnvironment();

  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  void Set(const std::string& name, const std::string& value);
  void Unset(const std::string& name);
  // A home of its own for this process and the programs it starts: HOME is the folder, the XDG
  // data and settings folders its "data" and "config".
  void SetHome(const std::string& folder);

 private:
  void Remember(const std::string& name);

  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};
