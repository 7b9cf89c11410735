#pragma once
// The product identity of a process that registered none: "DorvaneUK", version 0.0, neither beta
// nor tools. A program's own product service derives from it and overrides what it knows.

#include "foundation/services/IProductService.h"

namespace services::detail {

class NullProductService : public IProductService {
 public:
  std::wstring GetProductName() const override;
  std::wstring GetCompanyKey() const override;
  int GetMajorVersion() const override;
  int GetCombinedVersionNumber() const override;
  int GetMinorVersion() const override;
  int GetThirdVersionNumber() const override;
  int GetFourthVersionNumber() const override;
  int GetNumber8() const override;
  int GetNumber9() const override;
  int GetNumber10() const override;
  std::wstring GetFullVersionText() const override;
  std::wstring GetShortVersionText() const override;
  std::wstring GetText13() const override;
  ProductRecord GetRecord14() const override;
  bool IsBeta() const override;
  bool GetFlag16() const override;
  bool GetFlag17() const override;
  bool GetFlag18() const override;
  bool IsTools() const override;
  bool GetFlag20() const override;
  int GetNumber21() const override;
  std::wstring GetText22() const override;
  // True for every value but 139.
  bool TestFlag23(std::int32_t value) const override;
  // The default, unchanged.
  bool TestFlag24(std::int32_t value, bool defaultValue) const override;
  bool GetFlag25() const override;
  bool GetFlag26() const override;
  bool GetFlag27() const override;
  bool GetFlag28() const override;
  bool GetFlag29() const override;
  std::wstring GetText30() const override;
  std::wstring GetText31() const override;
  // 0, and 0 through the output when it is given.
  int GetNumber32(std::int64_t* output) const override;
  std::wstring GetText33() const override;
  std::vector<std::wstring> GetList34() const override;
  std::wstring GetText35() const override;
  std::wstring GetText36() const override;
  bool GetFlag37() const override;
  bool GetFlag38() const override;
  bool GetFlag39() const override;
  bool GetFlag40() const override;
  int GetNumber41() const override;
  bool GetFlag42() const override;
};

}  // namespace services::detail
