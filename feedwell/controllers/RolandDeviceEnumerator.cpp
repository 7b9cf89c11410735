/*
 * Refresh takes a snapshot of the library's device names, and the lookups read only that snapshot,
 * so they find nothing before the first Refresh.
 */
#include "feedwell/controllers/RolandDeviceEnumerator.h"

#include <algorithm>

#include "feedwell/controllers/RolandAPI.h"

RolandDeviceEnumerator::RolandDeviceEnumerator() : api_(roland::RolandAPI::Get()) {}

void RolandDeviceEnumerator::Refresh(std::vector<std::string>& names) {
  names.clear();
  devices_.clear();
  roland::SdkInterface* sdk = api_->Sdk();
  const std::int32_t count = sdk->SdkGetDeviceCount();
  for (std::int32_t index = 0; index < count; ++index) {
    char buffer[256] = {};
    // A device whose name cannot be read is skipped and later ones move up: if index 0 fails,
    // device 1 becomes entry 0.
    if (!sdk->SdkGetDeviceName(index, buffer, 255)) continue;
    // Keeps the string built below inside the buffer even if the library fills all 256 bytes.
    buffer[sizeof(buffer) - 1] = '\0';
    devices_.emplace_back(buffer);
  }
  names = devices_;
}

int RolandDeviceEnumerator::FindDevice(const std::string& name, int) {
  const auto found = std::find(devices_.begin(), devices_.end(), name);
  return found == devices_.end() ? -1 : static_cast<int>(found - devices_.begin());
}

bool RolandDeviceEnumerator::InRange(int index) const {
  // With two entries, 0 and 1 pass, -1 and 2 fail.
  return index >= 0 && static_cast<std::size_t>(index) < devices_.size();
}

bool RolandDeviceEnumerator::GetDevice(int index, std::string& name, int& number) {
  if (!InRange(index)) return false;
  name = devices_[static_cast<std::size_t>(index)];
  number = -1;
  return true;
}

std::string RolandDeviceEnumerator::GetDeviceName(int index) {
  return InRange(index) ? devices_[static_cast<std::size_t>(index)] : std::string();
}
