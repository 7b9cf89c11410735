#pragma once
// The machines a user can connect to with one kind of controller: each entry has a display name
// and a number, which the application stores to find the entry again, and a name to connect with.

#include <string>
#include <vector>

class IDeviceEnumerator {
 public:
  virtual ~IDeviceEnumerator() = default;

  // Rebuilds the list; names receives the display names in list order.
  virtual void Refresh(std::vector<std::string>& names) = 0;
  // The index of the entry with this display name and number, else of the first entry with this
  // display name, else -1.
  virtual int FindDevice(const std::string& name, int number) const = 0;
  // The entry's display name and number; false when the index is out of range.
  virtual bool GetDevice(int index, std::string& name, int& number) const = 0;
  // The name that the controller's Connect takes; empty when the index is out of range.
  virtual std::string GetDeviceName(int index) const = 0;
};
