#pragma once
// A 16-byte UUID value: random creation, text form, parsing, comparison, ordering and a serial
// form. The bytes are in text order: byte 0 gives the first two hexadecimal digits of the text.

#include <array>
#include <cstdint>
#include <string>

#include "foundation/serial/ISerializable.h"

class utUuid : public serial::ISerializable {
 public:
  // Selects the random constructor; carries nothing.
  struct CreationTag {};

  utUuid();  // the nil identifier
  explicit utUuid(const std::string& text);  // nil when the text does not parse
  explicit utUuid(CreationTag);  // a random version-4 identifier

  const serial::TypeDescriptor* GetType() const override;
  serial::Status Write(serial::IWriter& writer) const override;
  serial::Status Read(serial::IReader& reader) override;

  bool operator==(const utUuid& other) const { return value_ == other.value_; }
  bool operator!=(const utUuid& other) const { return value_ != other.value_; }
  // Byte by byte as unsigned numbers, byte 0 first.
  bool operator<(const utUuid& other) const { return value_ < other.value_; }

  bool IsNil() const;
  void Clear();

  // 36 characters: lower-case digits in groups of 8-4-4-4-12 joined by hyphens.
  std::string ToString() const;
  // Accepts the text form, upper case, braces and the form without hyphens; on failure the value
  // is unchanged.
  bool FromString(const std::string& text);
  // The index-th hyphen-separated group of the text form (0 to 4); empty beyond.
  std::string GetGroup(unsigned index) const;

  static const serial::TypeDescriptor* StaticType();
  static serial::ISerializable* Create();  // a new nil identifier; the caller owns it

 private:
  std::array<uint8_t, 16> value_{};
};
