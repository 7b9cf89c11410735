#include "feedwell/core/ControllerFactory.h"

#include "feedwell/controllers/Emblaser.h"
#include "feedwell/controllers/Emblaser1_2.h"
#include "feedwell/controllers/Grbl0.h"
#include "feedwell/controllers/Grbl1.h"
#include "feedwell/controllers/RolandController.h"
#include "feedwell/controllers/RolandDeviceEnumerator.h"
#include "feedwell/controllers/SerialParameters.h"
#include "feedwell/controllers/SerialPortEnumerator.h"
#include "feedwell/controllers/Smoothie.h"
#include "feedwell/controllers/TinyG.h"

namespace {

template <typename Controller, typename... Arguments>
ControllerKit SerialKit(const wchar_t* storedName, Arguments... arguments) {
  return ControllerKit{std::make_shared<Controller>(arguments...), std::make_shared<SerialPortEnumerator>(), storedName};
}

}  // namespace

ControllerKit MakeControllerKit(const std::wstring& name) {
  // The serial rows without numbers use the baud rate and poll interval their classes set.
  if (name == L"Emblaser 1") return SerialKit<Emblaser>(L"Emblaser 1");
  if (name == L"Emblaser 1 (Rev 2)") return SerialKit<Emblaser1_2>(L"Emblaser 1 (Rev 2)");
  if (name == L"TinyG") return SerialKit<TinyG>(L"TinyG");
  if (name == L"Smoothie") return SerialKit<Smoothie>(L"Smoothie");
  if (name == L"Grbl 0.9") return SerialKit<Grbl0>(L"Grbl 0.9", BaudRate(115200), PollInterval(1.0));
  if (name == L"Roland") {
    // Both throw when the device library cannot be used; nothing is installed then.
    auto controller = std::make_shared<RolandController>();
    return ControllerKit{controller, std::make_shared<RolandDeviceEnumerator>(), L"Roland"};
  }
  return SerialKit<Grbl1>(L"Grbl", BaudRate(115200), PollInterval(0.5));
}
