/*
 * Keeps one side's settings and carries them through serial records. The static registration ties
 * the type to its factory, and Read then fills a side in the same field order that Write uses. The
 * public limit plane accessors go through a feature switch, while records, conversion, comparison
 * and swapping work on the stored fields directly. A material block owns its sides through shared
 * pointers and converts their limit planes when its unit changes.
 */
#include "material/mcMaterialSideData.h"

#include <utility>

#include "foundation/features/Feature.h"
#include "foundation/features/FeatureHandle.h"
#include "foundation/serial/IReader.h"
#include "foundation/serial/IWriter.h"
#include "foundation/serial/ObjectHeader.h"
#include "foundation/serial/ObjectRecord.h"
#include "foundation/serial/TypeRegistry.h"
#include "material/mcMaterialBlock.h"
#include "material/mcMaterialLengths.h"
#include "material/mcMaterialModes.h"

namespace {

constexpr std::int32_t kVersion = 2;

// Made on first use, so that sides used by other static initialisers find it too.
const dbg::Feature& LimitPlaneSwitch() {
  static const dbg::FeatureHandle handle(
      new dbg::Feature("mcUSE_LIMIT_PLANE",
                       "Use the limit plane value for limiting the depth of 3D toolpaths.", true));
  return *handle.Get();
}

bool LimitPlaneEnabled() { return LimitPlaneSwitch().IsEnabled(); }

// The switch joins the feature manager during start-up, before anybody asks for it.
[[maybe_unused]] const dbg::Feature& kRegisteredSwitch = LimitPlaneSwitch();

const serial::TypeRegistration kRegistration(mcMaterialSideData::StaticType(),
                                             &mcMaterialSideData::Create);

}  // namespace

serial::ISerializable* mcMaterialSideData::Create() { return new mcMaterialSideData(); }

const serial::TypeDescriptor* mcMaterialSideData::GetType() const { return StaticType(); }

const serial::TypeDescriptor* mcMaterialSideData::StaticType() {
  static const serial::TypeDescriptor descriptor{"mcMaterialSideData",
                                                 serial::ISerializable::StaticType()};
  return &descriptor;
}

// Just a header error comes back as the status. A failed field is reported to OnError, and if that
// returns, writing goes on and the result is still Ok.
serial::Status mcMaterialSideData::Write(serial::IWriter& writer) const {
  const serial::Status header = serial::WriteHeader(*this, writer, kVersion);
  if (header.IsError()) return header;
  const serial::Status failed(serial::Status::kWriteFailed);
  serial::WriteObject(writer, &id_);
  if (!writer.WriteInt32(zOrigin_)) writer.OnError(failed);
  if (!writer.WriteDouble(limitPlane_)) writer.OnError(failed);
  if (!writer.WriteBool(useLimitPlane_)) writer.OnError(failed);
  return serial::Status::Ok();
}

serial::Status mcMaterialSideData::Read(serial::IReader& reader) {
  std::int32_t version = -1;
  const serial::Status header = serial::ReadHeader(*this, reader, version);
  if (header.IsError()) return header;
  if (version > kVersion) return serial::Status(serial::Status::kNewerVersion);
  const serial::Status failed(serial::Status::kReadFailed);
  utUuid* id = &id_;
  serial::ReadObject(reader, id, false);
  // Read into a local so that SetZOrigin can check the range before zOrigin_ changes. By the time
  // a bad mode is refused, the identifier and limit plane may already hold the record's values.
  std::int32_t zOrigin = zOrigin_;
  if (!reader.ReadInt32(zOrigin)) reader.OnError(failed);
  // An exact test: raising kVersion means widening it too, or newer records would have their limit
  // plane left unread.
  if (version == 2) {
    if (!reader.ReadDouble(limitPlane_)) reader.OnError(failed);
    if (!reader.ReadBool(useLimitPlane_)) reader.OnError(failed);
  }
  // A Z origin that names no mode has no geometry: the record is refused.
  if (!SetZOrigin(zOrigin)) return failed;
  return serial::Status::Ok();
}

bool mcMaterialSideData::SetZOrigin(std::int32_t mode) {
  if (!mcZOrigin::IsValid(mode)) return false;
  zOrigin_ = mode;
  return true;
}

void mcMaterialSideData::SetZOriginFromBlock(const mcMaterialBlock& block) {
  // Skips the range check of SetZOrigin and so relies on the block holding a valid mode.
  zOrigin_ = block.GetZOrigin();
}

double mcMaterialSideData::GetLimitPlane() const { return LimitPlaneEnabled() ? limitPlane_ : 0.0; }

bool mcMaterialSideData::GetUseLimitPlane() const { return LimitPlaneEnabled() && useLimitPlane_; }

void mcMaterialSideData::SetLimitPlane(double limitPlane) {
  if (LimitPlaneEnabled()) limitPlane_ = limitPlane;
}

void mcMaterialSideData::SetUseLimitPlane(bool use) {
  if (LimitPlaneEnabled()) useLimitPlane_ = use;
}

void mcMaterialSideData::ConvertLimitPlane(bool toMillimetres) {
  // Written to the field directly because SetLimitPlane ignores values while the switch is off,
  // which would leave an inch value in a millimetre block. A limit of 2 inches becomes 50.8.
  limitPlane_ = mcConvertLength(limitPlane_, toMillimetres);
}

bool mcMaterialSideData::operator==(const mcMaterialSideData& other) const {
  return id_ == other.id_ && HasSameData(other);
}

// Lengths are compared exactly here, unlike those of the rotary data, which allow a tolerance.
bool mcMaterialSideData::HasSameData(const mcMaterialSideData& other) const {
  return zOrigin_ == other.zOrigin_ && limitPlane_ == other.limitPlane_ &&
         useLimitPlane_ == other.useLimitPlane_;
}

void mcMaterialSideData::SwapData(mcMaterialSideData& other) {
  if (HasSameData(other)) return;
  std::swap(zOrigin_, other.zOrigin_);
  std::swap(limitPlane_, other.limitPlane_);
  std::swap(useLimitPlane_, other.useLimitPlane_);
}
