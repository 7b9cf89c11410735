/*
 * Each change first saves the variable's present value, or that it was unset; the destructor then
 * undoes the changes from last to first.
 */
#include "testing/ScopedEnvironment.h"

#include <cstdlib>

ScopedEnvironment::~ScopedEnvironment() {
  // Backwards, so that a variable set twice, from A to B to C, returns to B and then to A.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) {
      ::setenv(it->first.c_str(), it->second->c_str(), 1);
    } else {
      ::unsetenv(it->first.c_str());
    }
  }
}

void ScopedEnvironment::Remember(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
}

void ScopedEnvironment::Set(const std::string& name, const std::string& value) {
  Remember(name);
  ::setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnvironment::Unset(const std::string& name) {
  Remember(name);
  ::unsetenv(name.c_str());
}

void ScopedEnvironment::SetHome(const std::string& folder) {
  Set("HOME", folder);
  Set("XDG_DATA_HOME", folder + "/data");
  Set("XDG_CONFIG_HOME", folder + "/config");
}
