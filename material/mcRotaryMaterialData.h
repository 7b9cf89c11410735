#pragma once
// The cylinder of a rotary job: its length along its axis, its diameter and the direction of its
// axis, with a flag telling whether the other fields describe a cylinder at all. Lengths are in
// the units of the block that holds the record.
//
// Serial record "mcRotaryMaterialData", version 2: the object header, length and diameter
// (doubles), orientation (int32), has data (bool). Version 1 holds two further int32 values
// before has data, which reading drops. The type is not registered: the record is only ever read
// into the block that holds it.

#include <cstdint>
#include <string>

#include "foundation/serial/ISerializable.h"

class utIDefaultsStore;

class mcRotaryMaterialData : public serial::ISerializable {
 public:
  mcRotaryMaterialData() = default;

  const serial::TypeDescriptor* GetType() const override;
  serial::Status Write(serial::IWriter& writer) const override;
  // A version above 2 gives status 3; failed reads are reported to OnError with status 5.
  serial::Status Read(serial::IReader& reader) override;
  static const serial::TypeDescriptor* StaticType();

  double GetLength() const { return length_; }
  void SetLength(double length) { length_ = length; }
  double GetDiameter() const { return diameter_; }
  void SetDiameter(double diameter) { diameter_ = diameter; }
  std::int32_t GetOrientation() const { return orientation_; }
  void SetOrientation(std::int32_t orientation) { orientation_ = orientation; }
  bool HasData() const { return hasData_; }
  void Invalidate() { hasData_ = false; }
  void Validate() { hasData_ = true; }

  // Only records that both have data can be equal: lengths and diameters by mcApproxEqual,
  // orientations exactly.
  bool operator==(const mcRotaryMaterialData& other) const;
  bool operator!=(const mcRotaryMaterialData& other) const { return !(*this == other); }

  // "RotaryLength" (48.0 when absent), "RotaryDiameter" (8.0) and "RotaryOrientation" (0; a
  // stored value of 2 or more gives 0); the record then has data.
  void LoadDefaults(const utIDefaultsStore& store, const std::wstring& section);
  // The same keys, written only when the record has data.
  void SaveDefaults(utIDefaultsStore& store, const std::wstring& section) const;

 private:
  double length_ = 0.0;
  double diameter_ = 0.0;
  std::int32_t orientation_ = 0;
  bool hasData_ = false;
};
