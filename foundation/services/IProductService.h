#pragma once
// The hosting product's identity: its name, company key and version numbers, and the flags that
// name its version folder (beta, tools). A program registers its own provider; without one the
// library answers with services::detail::NullProductService.
//
// The order of the operations is fixed. Operations named by their result kind and position
// (GetNumber8, GetText13, ...) carry values whose meaning the host product defines; the library
// only passes them on.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace services {

// The record of operation 14: nine 32-bit fields, 36 bytes, all zero by default.
struct ProductRecord {
  std::array<std::int32_t, 9> fields{};
};
static_assert(sizeof(ProductRecord) == 36, "the product record is 36 bytes");

class IProductService {
 public:
  virtual ~IProductService() = default;

  virtual std::wstring GetProductName() const = 0;                         // 1
  virtual std::wstring GetCompanyKey() const = 0;                          // 2
  virtual int GetMajorVersion() const = 0;                                 // 3
  virtual int GetCombinedVersionNumber() const = 0;                        // 4
  virtual int GetMinorVersion() const = 0;                                 // 5
  virtual int GetThirdVersionNumber() const = 0;                           // 6
  virtual int GetFourthVersionNumber() const = 0;                          // 7
  virtual int GetNumber8() const = 0;                                      // 8
  virtual int GetNumber9() const = 0;                                      // 9
  virtual int GetNumber10() const = 0;                                     // 10
  virtual std::wstring GetFullVersionText() const = 0;                     // 11
  virtual std::wstring GetShortVersionText() const = 0;                    // 12
  virtual std::wstring GetText13() const = 0;                              // 13
  virtual ProductRecord GetRecord14() const = 0;                           // 14
  virtual bool IsBeta() const = 0;                                         // 15
  virtual bool GetFlag16() const = 0;                                      // 16
  virtual bool GetFlag17() const = 0;                                      // 17
  virtual bool GetFlag18() const = 0;                                      // 18
  virtual bool IsTools() const = 0;                                        // 19
  virtual bool GetFlag20() const = 0;                                      // 20
  virtual int GetNumber21() const = 0;                                     // 21
  virtual std::wstring GetText22() const = 0;                              // 22
  virtual bool TestFlag23(std::int32_t value) const = 0;                   // 23
  virtual bool TestFlag24(std::int32_t value, bool defaultValue) const = 0;  // 24
  virtual bool GetFlag25() const = 0;                                      // 25
  virtual bool GetFlag26() const = 0;                                      // 26
  virtual bool GetFlag27() const = 0;                                      // 27
  virtual bool GetFlag28() const = 0;                                      // 28
  virtual bool GetFlag29() const = 0;                                      // 29
  virtual std::wstring GetText30() const = 0;                              // 30
  virtual std::wstring GetText31() const = 0;                              // 31
  // The output, when given, receives a 64-bit companion value.
  virtual int GetNumber32(std::int64_t* output) const = 0;                 // 32
  virtual std::wstring GetText33() const = 0;                              // 33
  virtual std::vector<std::wstring> GetList34() const = 0;                 // 34
  virtual std::wstring GetText35() const = 0;                              // 35
  virtual std::wstring GetText36() const = 0;                              // 36
  virtual bool GetFlag37() const = 0;                                      // 37
  virtual bool GetFlag38() const = 0;                                      // 38
  virtual bool GetFlag39() const = 0;                                      // 39
  virtual bool GetFlag40() const = 0;                                      // 40
  virtual int GetNumber41() const = 0;                                     // 41
  virtual bool GetFlag42() const = 0;                                      // 42
};

class IProductServiceProvider {
 public:
  virtual ~IProductServiceProvider() = default;
  virtual IProductService* GetProductService() = 0;
};

}  // namespace services
