#pragma once
// Whether the host works in rotary mode. The two flags are named by their position; the host
// product gives them their meaning.

namespace services {

class IRotaryModeService {
 public:
  virtual bool GetFlag1() = 0;
  virtual bool GetFlag2() = 0;

 protected:
  // Never deleted through this interface.
  ~IRotaryModeService() = default;
};

class IRotaryModeServiceProvider {
 public:
  virtual IRotaryModeService* GetRotaryModeService() = 0;

 protected:
  // Never deleted through this interface.
  ~IRotaryModeServiceProvider() = default;
};

}  // namespace services
