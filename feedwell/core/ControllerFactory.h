#pragma once
// Turns the controller name of the settings into a controller with the baud rate and status-poll
// interval that suit its firmware, the device list that belongs to it, and the name the settings
// keep. Names are compared exactly; an unknown name (the empty one included) gives Grbl 1.1.

#include <functional>
#include <memory>
#include <string>

class ICNCController;
class IDeviceEnumerator;

struct ControllerKit {
  std::shared_ptr<ICNCController> Controller;
  std::shared_ptr<IDeviceEnumerator> Enumerator;
  std::wstring StoredName;
};

// Makes both the controller and its device list; throws what their construction throws (the DE-3
// throws when its device library cannot be used).
ControllerKit MakeControllerKit(const std::wstring& name);

// The factory FeedwellApp uses; tests and window tests give one that makes fakes.
using ControllerMaker = std::function<ControllerKit(const std::wstring& name)>;
