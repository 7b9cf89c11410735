#pragma once
// The host's previews. The operations are named by their result kind and position; the host
// product gives them their meaning, the library fixes their order and signatures.

namespace services {

class IPreviewService {
 public:
  virtual ~IPreviewService() = default;

  virtual void Notify1() = 0;
  virtual void Notify2() = 0;
  virtual bool GetFlag3() = 0;
  virtual int GetNumber4() = 0;
};

class IPreviewServiceProvider {
 public:
  virtual IPreviewService* GetPreviewService() = 0;

 protected:
  // Never deleted through this interface.
  ~IPreviewServiceProvider() = default;
};

}  // namespace services
