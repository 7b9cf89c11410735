#pragma once
// The DE-3 device library's one interface object, as the library's factory export hands it out.
// The library is built apart from this program, so this declaration is its binary contract: the
// virtual operations stand in the library's slot order and pass only fixed-width types. The object
// belongs to the library; it is never deleted through this interface.

#include <cstdint>

namespace roland {

// A point in device units: one thousandth of a millimetre per unit.
struct SdkPoint {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  std::int32_t Z = 0;
};

class SdkInterface {
 public:
  virtual const char* SdkGetVersion() = 0;                                                 // 0
  virtual bool SdkOpen(const char* deviceName) = 0;                                        // 1
  virtual bool SdkClose() = 0;                                                             // 2
  virtual bool SdkReserved3() = 0;                                                         // 3
  virtual bool SdkGetStatus(std::int32_t& flags, std::int32_t& second) = 0;                // 4
  virtual bool SdkGetModelName(char* buffer, std::int32_t size) = 0;                       // 5
  virtual bool SdkGetFirmwareVersion(char* buffer, std::int32_t size) = 0;                 // 6
  virtual bool SdkGetPosition(SdkPoint& position) = 0;                                     // 7
  virtual bool SdkGetLimits(SdkPoint& minimum, SdkPoint& maximum) = 0;                     // 8
  virtual bool SdkGetOrigin(SdkPoint& origin) = 0;                                         // 9
  virtual bool SdkSetOrigin(const SdkPoint& origin) = 0;                                   // 10
  virtual bool SdkStop() = 0;                                                              // 11
  virtual bool SdkReserved12() = 0;                                                        // 12
  virtual bool SdkMoveTo(const SdkPoint& target, std::int32_t feed) = 0;                   // 13
  virtual bool SdkReserved14() = 0;                                                        // 14
  virtual std::int32_t SdkGetDeviceCount() = 0;                                            // 15
  virtual bool SdkGetDeviceName(std::int32_t index, char* buffer, std::int32_t size) = 0;  // 16
  virtual bool SdkGetSwitch(bool& on) = 0;                                                 // 17
  virtual bool SdkSetSwitch(bool on) = 0;                                                  // 18
  virtual bool SdkReserved19() = 0;                                                        // 19
  virtual bool SdkReserved20() = 0;                                                        // 20
  virtual bool SdkReserved21() = 0;                                                        // 21
  virtual bool SdkGetOperationMode(std::uint8_t& mode) = 0;                                // 22
  virtual bool SdkSetOperationMode(std::int32_t mode) = 0;                                 // 23

 protected:
  ~SdkInterface() = default;
};

// The library's only export: takes nothing and returns the interface object (null on failure).
using SdkFactory = SdkInterface* (*)();
inline constexpr const char kSdkFactoryExport[] = "DE3SDKAPI";
inline constexpr const char kSdkLibraryName[] = "libDE3SDKAPI.so";
// Names another library file to load in place of the searched one (a simulator, for instance).
inline constexpr const char kSdkLibraryEnvironment[] = "FEEDWELL_DE3_LIBRARY";
inline constexpr const char kSdkExpectedVersion[] = "V100";

}  // namespace roland
