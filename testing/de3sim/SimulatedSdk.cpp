// The simulated DE-3 device library: the interface object that its factory export hands out,
// answering every call from the simulator state.

#include "feedwell/controllers/RolandSdk.h"
#include "testing/de3sim/De3Simulator.h"

namespace {

// Forwards each named call to the shared simulator and keeps no machine state itself. The reserved
// calls answer false without reaching the simulator, so they appear in no call count.
class SimulatedSdk final : public roland::SdkInterface {
 public:
  // The simulator returns a temporary string, whose pointer would dangle after the return; the
  // member keeps the text valid until the next call replaces it.
  const char* SdkGetVersion() override {
    version_ = Sim().GetVersion();
    return version_.c_str();
  }
  bool SdkOpen(const char* deviceName) override { return Sim().Open(deviceName); }
  bool SdkClose() override { return Sim().Close(); }
  bool SdkReserved3() override { return false; }
  bool SdkGetStatus(std::int32_t& flags, std::int32_t& second) override {
    return Sim().GetStatus(flags, second);
  }
  bool SdkGetModelName(char* buffer, std::int32_t size) override {
    return Sim().GetModelName(buffer, size);
  }
  bool SdkGetFirmwareVersion(char* buffer, std::int32_t size) override {
    return Sim().GetFirmwareVersion(buffer, size);
  }
  bool SdkGetPosition(roland::SdkPoint& position) override { return Sim().GetPosition(position); }
  bool SdkGetLimits(roland::SdkPoint& minimum, roland::SdkPoint& maximum) override {
    return Sim().GetLimits(minimum, maximum);
  }
  bool SdkGetOrigin(roland::SdkPoint& origin) override { return Sim().GetOrigin(origin); }
  // Goes to ApplyOrigin, not to SetOrigin, which is the tests' set-up and would skip the count,
  // the injected failure and the check for an open device. The switch and operation mode requests
  // below follow the same pattern.
  bool SdkSetOrigin(const roland::SdkPoint& origin) override { return Sim().ApplyOrigin(origin); }
  bool SdkStop() override { return Sim().Stop(); }
  bool SdkReserved12() override { return false; }
  bool SdkMoveTo(const roland::SdkPoint& target, std::int32_t feed) override {
    return Sim().MoveTo(target, feed);
  }
  bool SdkReserved14() override { return false; }
  std::int32_t SdkGetDeviceCount() override { return Sim().GetDeviceCount(); }
  bool SdkGetDeviceName(std::int32_t index, char* buffer, std::int32_t size) override {
    return Sim().GetDeviceName(index, buffer, size);
  }
  bool SdkGetSwitch(bool& on) override { return Sim().GetSwitch(on); }
  bool SdkSetSwitch(bool on) override { return Sim().RequestSwitch(on); }
  bool SdkReserved19() override { return false; }
  bool SdkReserved20() override { return false; }
  bool SdkReserved21() override { return false; }
  bool SdkGetOperationMode(std::uint8_t& mode) override { return Sim().GetOperationMode(mode); }
  bool SdkSetOperationMode(std::int32_t mode) override { return Sim().RequestOperationMode(mode); }

 private:
  static de3sim::Simulator& Sim() { return de3sim::Simulator::Instance(); }

  // Keeps the text alive after the call, as the real library's static string is.
  std::string version_;
};

// One object for each mapping of the library. The factory hands out its address, so the caller
// must neither delete it nor use it after the library is unloaded.
SimulatedSdk sdk;

// Runs when the loader maps the library, before any factory call. Opening a library that is still
// mapped does not run it again, so the count shows real loads.
__attribute__((constructor)) void CountLoad() { de3sim::Simulator::Instance().NoteLoaded(); }

}  // namespace

// C linkage keeps the exported name unmangled, so that it can be looked up by its plain name;
// default visibility exports it even in a build that hides symbols. The null setting is read on
// each call, so a test can change it after loading.
extern "C" __attribute__((visibility("default"))) roland::SdkInterface* DE3SDKAPI() {
  if (de3sim::Simulator::Instance().NullFactory()) return nullptr;
  return &sdk;
}
