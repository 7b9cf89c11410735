#pragma once
// The host's contours. The operations are named by their result kind and position; the host
// product gives them their meaning, the library fixes their order and signatures.

#include "foundation/serial/ISerializable.h"
#include "platform/guid/Guid.h"

namespace services {

class IContourService {
 public:
  virtual ~IContourService() = default;

  virtual serial::ISerializable* GetObject1() = 0;
  virtual serial::ISerializable* GetObject2() = 0;
  virtual bool GetFlag3() = 0;
  virtual serial::ISerializable* GetObject4() = 0;
  // Takes ownership of the object (which may be null).
  virtual bool AdoptObject5(serial::ISerializable* object) = 0;
  virtual bool GetFlag6() = 0;
  virtual platform::GUID GetId7() = 0;
};

class IContourServiceProvider {
 public:
  virtual IContourService* GetContourService() = 0;

 protected:
  // Never deleted through this interface.
  ~IContourServiceProvider() = default;
};

}  // namespace services
