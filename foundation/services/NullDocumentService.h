#pragma once
// The document of a host that registered none: nil identifiers, no path, nothing to do.

#include "foundation/services/IDocumentService.h"

namespace services::detail {

class NullDocumentService : public IDocumentService {
 public:
  utUuid GetId1() override;
  bool GetFlag2() override;
  utUuid GetId3() override;
  bool GetFlag4() override;
  void Notify5() override;
  int GetNumber6() override;
  void Notify7() override;
  int GetNumber8() override;
  int GetNumber9() override;
  void Notify10() override;
  int GetNumber11() override;
  FilePath GetPath12() override;
  // False, and false through result when it is given.
  bool Query13(std::int32_t value, bool* result) override;
  void Notify14() override;
};

}  // namespace services::detail
