#pragma once
// One named, typed value of a parameter list: a double, a 32-bit integer, a bool, a text or an
// opaque 16-byte value. The value sits in one 16-byte cell; the accessors read the cell without
// looking at the type, the setters set the type too. A default-constructed parameter has no
// type (kNone).
//
// Archive form (class "utParameter", schema 1): int32 version 2, the name as archive text, int32
// type, then the value: 8-byte double, int32, one byte (1 true, 0 false), archive text, or the
// 16 bytes; nothing for other types. Versions 0 to 2 load alike; a later one throws dxoCString.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/archive/ArchiveObject.h"

class utParameter : public platform::ArchiveObject {
 public:
  enum Type : std::int32_t {
    kNone = -1,
    kDouble = 0,
    kInt = 1,
    kBool = 2,
    kString = 3,
    kValue16 = 4,
  };

  utParameter() = default;
  utParameter(const std::wstring& name, double value);
  utParameter(const std::wstring& name, int value);
  utParameter(const std::wstring& name, bool value);
  // A null text is an empty one.
  utParameter(const std::wstring& name, const wchar_t* text);
  // The 16 bytes behind value, copied; null gives 16 zero bytes.
  utParameter(const std::wstring& name, const void* value);

  const std::wstring& GetName() const { return name_; }
  std::int32_t GetType() const { return type_; }

  bool GetBool() const;
  double GetDouble() const;
  int GetInt() const;
  const std::wstring& GetString() const { return text_; }
  // The stored 16 bytes.
  const void* GetValue16() const { return cell_.data(); }

  void SetBool(bool value);
  void SetDouble(double value);
  void SetInt(int value);
  // Null or empty empties the text.
  void SetString(const wchar_t* text);
  // Null stores 16 zero bytes.
  void SetValue16(const void* value);

  // A new parameter with the same name, type and value; null for a parameter without one of the
  // five types.
  std::unique_ptr<utParameter> Clone() const;

  // Same non-empty name, without regard to case, and the same type.
  bool Matches(const std::wstring& name, std::int32_t type) const;

  const platform::RuntimeClass* GetRuntimeClass() const override { return StaticRuntimeClass(); }
  void Serialize(platform::Archive& archive) override;
  static const platform::RuntimeClass* StaticRuntimeClass();

 private:
  std::wstring name_;
  std::int32_t type_ = kNone;
  std::array<std::uint8_t, 16> cell_{};
  std::wstring text_;
};
