#pragma once
// The data of one machined side of a material block: the side's identifier, its Z origin and its
// limit plane, the value that limits the depth of 3D toolpaths on the side, with the flag that
// says whether it applies.
//
// The limit plane is a trial feature behind the switch "mcUSE_LIMIT_PLANE", off until something
// switches it on: while it is off the getters answer 0.0 and false and the setters keep what is
// stored. The stored values are written, read, copied and compared whatever the switch says.
//
// Serial record "mcMaterialSideData", version 2, registered with its factory: the object header,
// the identifier's object record, the Z origin (int32), then from version 2 the limit plane
// (double) and its flag (bool). A version 1 record leaves the limit plane and its flag as they
// were.

#include <cstdint>

#include "foundation/serial/ISerializable.h"
#include "foundation/uuid/utUuid.h"

class mcMaterialBlock;

class mcMaterialSideData : public serial::ISerializable {
 public:
  mcMaterialSideData() = default;  // a nil identifier
  explicit mcMaterialSideData(const utUuid& id) : id_(id) {}

  // The registered factory: a new side with a nil identifier; the caller owns it.
  static serial::ISerializable* Create();

  const serial::TypeDescriptor* GetType() const override;
  serial::Status Write(serial::IWriter& writer) const override;
  // A version above 2 gives status 3 and a Z origin outside the Z origin modes status 5; failed
  // reads are reported to OnError with status 5.
  serial::Status Read(serial::IReader& reader) override;
  static const serial::TypeDescriptor* StaticType();

  const utUuid& GetId() const { return id_; }

  std::int32_t GetZOrigin() const { return zOrigin_; }
  // False, unchanged, for a mode outside the Z origin modes.
  bool SetZOrigin(std::int32_t mode);
  // Takes the block's Z origin.
  void SetZOriginFromBlock(const mcMaterialBlock& block);

  double GetLimitPlane() const;
  bool GetUseLimitPlane() const;
  void SetLimitPlane(double limitPlane);
  void SetUseLimitPlane(bool use);
  // Converts the stored limit plane to millimetres, or to inches, whatever the switch says.
  void ConvertLimitPlane(bool toMillimetres);

  // Equal identifiers and equal data (limit planes exactly: a NaN never equals).
  bool operator==(const mcMaterialSideData& other) const;
  bool operator!=(const mcMaterialSideData& other) const { return !(*this == other); }
  // Equal Z origin, limit plane and flag; the identifiers are not compared.
  bool HasSameData(const mcMaterialSideData& other) const;
  // Exchanges the data, not the identifiers, unless the two have the same data.
  void SwapData(mcMaterialSideData& other);

 private:
  utUuid id_;
  std::int32_t zOrigin_ = 0;
  bool useLimitPlane_ = false;
  double limitPlane_ = 0.0;
};
