#pragma once
// The toolpaths of a host that registered none: none at all.

#include "foundation/services/IToolpathManagerService.h"

namespace services::detail {

class NullToolpathManagerService : public IToolpathManagerService {
 public:
  bool GetFlag1() override;
  bool GetFlag2() override;
  bool GetFlag3() override;
  bool GetFlag4() override;
  bool GetFlag5() override;
  bool GetFlag6() override;
  int GetNumber7() override;
  platform::GUID GetId8() override;
  platform::GUID GetId9() override;
  bool GetFlag10() override;
  int GetNumber11() override;
  int GetNumber12() override;
  void Notify13() override;
  // Empties ids.
  void GetIds14(std::int32_t value, std::vector<platform::GUID>& ids) override;
  bool GetFlag15() override;
  void Notify16() override;
  int GetNumber17() override;
};

}  // namespace services::detail
