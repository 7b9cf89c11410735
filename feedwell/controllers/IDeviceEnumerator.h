#pragma once
// The list of machines a controller kind can connect to: serial ports for the serial controllers,
// the vendor library's devices for the DE-3. The application core holds one beside the controller;
// the main window fills its connection choice from it and connects with the name it returns.

#include <string>
#include <vector>

class IDeviceEnumerator {
 public:
  virtual ~IDeviceEnumerator() = default;

  // Rebuilds the list and replaces names by the entries' display names, in list order.
  virtual void Refresh(std::vector<std::string>& names) = 0;
  // The first entry whose display name and number both match, else the first whose display name
  // matches, else -1. Names compare byte for byte.
  virtual int FindDevice(const std::string& name, int number) = 0;
  // The entry's display name and number; false for an index outside the list.
  virtual bool GetDevice(int index, std::string& name, int& number) = 0;
  // The name to connect with; empty for an index outside the list.
  virtual std::string GetDeviceName(int index) = 0;
};
