// The archive form of a material block and its registration as an archive class.
#include <cstdint>
#include <memory>
#include <utility>

#include "foundation/archive/dxoCString.h"
#include "foundation/archive/utSerializeCArchiveReader.h"
#include "foundation/archive/utSerializeCArchiveWriter.h"
#include "foundation/serial/ObjectRecord.h"
#include "foundation/serial/Status.h"
#include "material/mcMaterialBlock.h"
#include "material/mcMaterialModes.h"
#include "platform/archive/Archive.h"
#include "platform/archive/RuntimeClass.h"

namespace {

// Older readers accept up to this version, so it stays the one written.
constexpr std::int32_t kVersion = 8;

const platform::RuntimeClassRegistration kRegistration(mcMaterialBlock::StaticRuntimeClass());

// The sides of a version 7 archive and later: the count, then one side record each. The count is
// only a claim: every record takes bytes, so the data ends a false one.
mcMaterialBlock::Sides ReadSides(serial::IReader& reader) {
  const serial::Status failed(serial::Status::kReadFailed);
  std::int32_t count = 0;
  if (!reader.ReadInt32(count)) reader.OnError(failed);
  mcMaterialBlock::Sides sides;
  for (std::int32_t i = 0; i < count; ++i) {
    // A record of another class is a read error of ReadObject itself.
    std::shared_ptr<mcMaterialSideData> side;
    serial::ReadObject(reader, side, true);
    if (side) {
      sides.push_back(std::move(side));
    } else {
      // An empty record: a block never holds an empty side.
      reader.OnError(failed);
    }
  }
  return sides;
}

}  // namespace

const platform::RuntimeClass* mcMaterialBlock::GetRuntimeClass() const {
  return StaticRuntimeClass();
}

const platform::RuntimeClass* mcMaterialBlock::StaticRuntimeClass() {
  static const platform::RuntimeClass runtimeClass("mcMaterialBlock", 1,
                                                   platform::ArchiveObject::StaticRuntimeClass(),
                                                   &platform::NewArchiveObject<mcMaterialBlock>);
  return &runtimeClass;
}

void mcMaterialBlock::Serialize(platform::Archive& archive) {
  if (archive.IsStoring()) {
    Store(archive);
  } else {
    Load(archive);
  }
}

void mcMaterialBlock::Store(platform::Archive& archive) const {
  archive << kVersion << inMM_ << (zOrigin_ == mcZOrigin::Top);
  archive << block_.GetMinX() << block_.GetMinY() << block_.GetMinZ() << block_.GetMaxX()
          << block_.GetMaxY() << block_.GetMaxZ();
  archive << xyOrigin_ << zOrigin_ << jobType_ << jobSideFlipTransform_;
  utSerializeCArchiveWriter writer(&archive);
  serial::WriteObjectVector(writer, sides_);
  serial::WriteObject(writer, &rotary_);
}

void mcMaterialBlock::Load(platform::Archive& archive) {
  // Everything is read into locals and taken over only once the whole block has been read.
  std::int32_t version = 0;
  archive >> version;
  if (version < 1 || version > kVersion) {
    throw dxoCString(L"mcMaterialBlock::Serialize - wrong version");
  }
  bool inMM = false;
  bool onSurface = false;
  archive >> inMM >> onSurface;
  std::int32_t zOrigin = onSurface ? mcZOrigin::Top : mcZOrigin::Bottom;
  double minX, minY, minZ, maxX, maxY, maxZ;
  archive >> minX >> minY >> minZ >> maxX >> maxY >> maxZ;
  std::int32_t xyOrigin = xyOrigin_;
  if (version >= 4) {
    archive >> xyOrigin;
    if (version >= 5) archive >> zOrigin;
  } else if (version >= 2) {
    bool inBottomLeft = false;
    archive >> inBottomLeft;
    xyOrigin = inBottomLeft ? mcXYOrigin::BottomLeft : mcXYOrigin::Centre;
  }
  std::int32_t jobType = mcJobType::SingleSided;
  std::int32_t flip = jobSideFlipTransform_;
  if (version >= 6) archive >> jobType >> flip;
  if (!mcXYOrigin::IsValid(xyOrigin) || !mcZOrigin::IsValid(zOrigin) ||
      !mcJobType::IsValid(jobType) || !mcSideFlip::IsValid(flip)) {
    throw dxoCString(L"mcMaterialBlock::Serialize - mode out of range");
  }
  geBox3 box;
  box.Expand(minX, minY, minZ);
  box.Expand(maxX, maxY, maxZ);

  utSerializeCArchiveReader reader(&archive);
  Sides sides;
  if (version >= 7) sides = ReadSides(reader);
  mcRotaryMaterialData rotary;
  if (version >= 8) {
    // Read in place: the record's type name is not looked at.
    rotary = rotary_;
    mcRotaryMaterialData* target = &rotary;
    serial::ReadObject(reader, target, false);
  }

  inMM_ = inMM;
  zOrigin_ = zOrigin;
  block_ = box;
  xyOrigin_ = xyOrigin;
  jobType_ = jobType;
  jobSideFlipTransform_ = flip;
  rotary_ = rotary;
  rotaryMissing_ = version < 8;
  if (version >= 7) {
    sides_ = std::move(sides);
  } else {
    SetSidesZOrigin();
  }
}
