#pragma once
// The host's status bar. The operations are named by their result kind and position; the host
// product gives them their meaning, the library fixes their order and signatures.

namespace services {

class IStatusBarUpdateService {
 public:
  virtual ~IStatusBarUpdateService() = default;

  virtual void Notify1() = 0;
  virtual void Notify2() = 0;
  virtual void Notify3() = 0;
  virtual void Notify4() = 0;
  virtual bool GetFlag5() = 0;
  virtual int GetNumber6() { return 3; }
};

class IStatusBarUpdateServiceProvider {
 public:
  virtual IStatusBarUpdateService* GetStatusBarUpdateService() = 0;

 protected:
  // Never deleted through this interface.
  ~IStatusBarUpdateServiceProvider() = default;
};

}  // namespace services
