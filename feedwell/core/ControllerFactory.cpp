/*
 * Compares the given name with each known one in turn and bundles a new controller with the
 * enumerator that lists its devices. Serial controllers all go through SerialKit, while Roland
 * pairs with an enumerator of its own. Nothing is cached: a second call with the same name makes a
 * second, separate kit.
 */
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

// Accepts the concrete controller type; the pointer becomes a shared ICNCController as the kit is
// filled.
template <typename Controller>
ControllerKit SerialKit(std::shared_ptr<Controller> controller, const std::wstring& storedName) {
  return ControllerKit{std::move(controller), std::make_shared<SerialPortEnumerator>(), storedName};
}

}  // namespace

ControllerKit MakeControllerKit(const std::wstring& name) {
  if (name == L"Emblaser 1") return SerialKit(std::make_shared<Emblaser>(), name);
  if (name == L"Emblaser 1 (Rev 2)") return SerialKit(std::make_shared<Emblaser1_2>(), name);
  if (name == L"TinyG") return SerialKit(std::make_shared<TinyG>(), name);
  if (name == L"Smoothie") return SerialKit(std::make_shared<Smoothie>(), name);
  if (name == L"Grbl 0.9") return SerialKit(std::make_shared<Grbl0>(BaudRate(115200), PollInterval(1.0)), name);
  if (name == L"Roland") {
    // Both are made before either is handed over; either may throw when the device library is missing.
    auto controller = std::make_shared<RolandController>();
    return ControllerKit{controller, std::make_shared<RolandDeviceEnumerator>(), name};
  }
  // Reached by "Grbl" and by every name not matched above: "Grbl 1.1", say, comes back with
  // StoredName "Grbl", not as passed in.
  return SerialKit(std::make_shared<Grbl1>(BaudRate(115200), PollInterval(0.5)), L"Grbl");
}
