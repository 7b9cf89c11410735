#pragma once
// Contours of a host that registered none: nothing is found, nothing is kept.

#include "foundation/services/IContourService.h"

namespace services::detail {

class NullContourService : public IContourService {
 public:
  serial::ISerializable* GetObject1() override;
  serial::ISerializable* GetObject2() override;
  bool GetFlag3() override;
  serial::ISerializable* GetObject4() override;
  // Deletes the object it was given and answers false.
  bool AdoptObject5(serial::ISerializable* object) override;
  bool GetFlag6() override;
  // The nil GUID.
  platform::GUID GetId7() override;
};

}  // namespace services::detail
