#pragma once
// The host's model. The operations are named by their result kind and position; the host
// product gives them their meaning, the library fixes their order and signatures.

#include <utility>

#include "foundation/serial/ISerializable.h"

namespace services {

// Two objects of the host, either of them possibly null.
using ObjectPair = std::pair<serial::ISerializable*, serial::ISerializable*>;

class IModelService {
 public:
  virtual ~IModelService() = default;

  virtual ObjectPair GetObjects1() = 0;
  virtual bool GetFlag2() = 0;
  virtual void Notify3() = 0;
  virtual bool GetFlag4() = 0;
  virtual ObjectPair GetObjects5() = 0;
};

class IModelServiceProvider {
 public:
  virtual IModelService* GetModelService() = 0;

 protected:
  // Never deleted through this interface.
  ~IModelServiceProvider() = default;
};

}  // namespace services
