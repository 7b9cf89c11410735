#pragma once
// The DE-3 machines that the device library reports. The display name is the device name,
// which is also the name to connect with; there are no numbers (-1).

#include <memory>
#include <string>
#include <vector>

#include "feedwell/controllers/IDeviceEnumerator.h"

namespace roland {
class RolandAPI;
}

class RolandDeviceEnumerator : public IDeviceEnumerator {
 public:
  // Obtains the process's device library binding; raises roland::detail::api_exception when it
  // cannot be made.
  RolandDeviceEnumerator();

  void Refresh(std::vector<std::string>& names) override;
  // The first entry with this name; the number is not used.
  int FindDevice(const std::string& name, int number) override;
  bool GetDevice(int index, std::string& name, int& number) override;
  std::string GetDeviceName(int index) override;

 private:
  bool InRange(int index) const;

  std::vector<std::string> devices_;
  std::shared_ptr<roland::RolandAPI> api_;
};
