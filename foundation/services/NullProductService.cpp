/*
 * Answers product queries with constants, empty values or the caller's own default, and keeps no
 * state. Each method stands alone and calls none of the others. A derived service that overrides
 * one of them therefore leaves the rest at the values given here, so related answers have to be
 * overridden together.
 */
#include "foundation/services/NullProductService.h"

namespace services::detail {

std::wstring NullProductService::GetProductName() const { return L"DorvaneUK"; }
std::wstring NullProductService::GetCompanyKey() const { return L"DorvaneUK"; }
int NullProductService::GetMajorVersion() const { return 0; }
// A constant, not computed from the separate version getters; overriding those does not change it.
int NullProductService::GetCombinedVersionNumber() const { return 0; }
int NullProductService::GetMinorVersion() const { return 0; }
int NullProductService::GetThirdVersionNumber() const { return 0; }
int NullProductService::GetFourthVersionNumber() const { return 0; }
int NullProductService::GetNumber8() const { return 3; }
int NullProductService::GetNumber9() const { return 0; }
int NullProductService::GetNumber10() const { return 1023; }
std::wstring NullProductService::GetFullVersionText() const { return L"0.0.0.0"; }
std::wstring NullProductService::GetShortVersionText() const { return L"0.0.0"; }
std::wstring NullProductService::GetText13() const { return L"Null"; }
// The empty braces value-initialise the record, so all nine fields are zero.
ProductRecord NullProductService::GetRecord14() const { return {}; }
bool NullProductService::IsBeta() const { return false; }
bool NullProductService::GetFlag16() const { return false; }
bool NullProductService::GetFlag17() const { return false; }
bool NullProductService::GetFlag18() const { return false; }
bool NullProductService::IsTools() const { return false; }
bool NullProductService::GetFlag20() const { return false; }
int NullProductService::GetNumber21() const { return 0; }
std::wstring NullProductService::GetText22() const { return {}; }
// Only one value is refused: 138 and 140 give true, 139 gives false.
bool NullProductService::TestFlag23(std::int32_t value) const { return value != 139; }
// The value is ignored, so the caller's default decides: true comes back as true, false as false.
bool NullProductService::TestFlag24(std::int32_t, bool defaultValue) const { return defaultValue; }
bool NullProductService::GetFlag25() const { return false; }
bool NullProductService::GetFlag26() const { return true; }
bool NullProductService::GetFlag27() const { return true; }
bool NullProductService::GetFlag28() const { return false; }
bool NullProductService::GetFlag29() const { return false; }
std::wstring NullProductService::GetText30() const { return {}; }
std::wstring NullProductService::GetText31() const { return {}; }

int NullProductService::GetNumber32(std::int64_t* output) const {
  // The companion value is optional; writing it whenever there is an output means the caller never
  // reads an unset variable.
  if (output) *output = 0;
  return 0;
}

std::wstring NullProductService::GetText33() const { return {}; }
std::vector<std::wstring> NullProductService::GetList34() const { return {}; }
std::wstring NullProductService::GetText35() const { return L"NoAuth"; }
std::wstring NullProductService::GetText36() const { return L"NoAuthClient"; }
bool NullProductService::GetFlag37() const { return true; }
bool NullProductService::GetFlag38() const { return true; }
bool NullProductService::GetFlag39() const { return true; }
bool NullProductService::GetFlag40() const { return true; }
int NullProductService::GetNumber41() const { return 30; }
bool NullProductService::GetFlag42() const { return false; }

}  // namespace services::detail
