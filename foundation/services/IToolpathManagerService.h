#pragma once
// The host's toolpaths. The operations are named by their result kind and position; the host
// product gives them their meaning, the library fixes their order and signatures.

#include <cstdint>
#include <vector>

#include "platform/guid/Guid.h"

namespace services {

class IToolpathManagerService {
 public:
  virtual ~IToolpathManagerService() = default;

  virtual bool GetFlag1() = 0;
  virtual bool GetFlag2() = 0;
  virtual bool GetFlag3() = 0;
  virtual bool GetFlag4() = 0;
  virtual bool GetFlag5() = 0;
  virtual bool GetFlag6() = 0;
  virtual int GetNumber7() = 0;
  virtual platform::GUID GetId8() = 0;
  virtual platform::GUID GetId9() = 0;
  virtual bool GetFlag10() = 0;
  virtual int GetNumber11() = 0;
  virtual int GetNumber12() = 0;
  virtual void Notify13() = 0;
  // Fills ids with the identifiers that belong to the value.
  virtual void GetIds14(std::int32_t value, std::vector<platform::GUID>& ids) = 0;
  virtual bool GetFlag15() = 0;
  virtual void Notify16() = 0;
  virtual int GetNumber17() = 0;
};

class IToolpathManagerServiceProvider {
 public:
  virtual IToolpathManagerService* GetToolpathManagerService() = 0;

 protected:
  // Never deleted through this interface.
  ~IToolpathManagerServiceProvider() = default;
};

}  // namespace services
