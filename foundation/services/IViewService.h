#pragma once
// The host's views. The operations are named by their position; the host product gives them
// their meaning, the library fixes their order.

namespace services {

class IViewService {
 public:
  virtual ~IViewService() = default;

  virtual void Notify1() = 0;
  virtual void Notify2() = 0;
  virtual void Notify3() = 0;
  virtual void Notify4() = 0;
  virtual void Notify5() = 0;
};

class IViewServiceProvider {
 public:
  virtual IViewService* GetViewService() = 0;

 protected:
  // Never deleted through this interface.
  ~IViewServiceProvider() = default;
};

}  // namespace services
