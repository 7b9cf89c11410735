/*
 * Builds byte images of stored material blocks and passes blocks through in-memory archives. Small
 * builders encode the bounds, modes, sides and rotary data, and InchBlockImage joins them. Field
 * order is the contract: it has to match what the block's Serialize reads. LoadBlock reads an
 * image into a block, LoadFailure does the same but returns the error text, and StoredBlock gives
 * the bytes that a block writes.
 */
#include "material/tests/MaterialImages.h"

#include <gtest/gtest.h>

#include "foundation/archive/dxoCString.h"
#include "foundation/geometry/geNumber.h"
#include "platform/archive/Archive.h"
#include "testing/MemoryArchiveFile.h"
#include "testing/SerialImage.h"

ByteImage BoundsImage(double minX, double minY, double minZ, double maxX, double maxY,
                      double maxZ) {
  return Concat({SerialDouble(minX), SerialDouble(minY), SerialDouble(minZ), SerialDouble(maxX),
                 SerialDouble(maxY), SerialDouble(maxZ)});
}

ByteImage EmptyBoundsImage() {
  return BoundsImage(geUnsetValue, geUnsetValue, geUnsetValue, geUnsetValue, geUnsetValue,
                     geUnsetValue);
}

ByteImage UuidRecord(const utUuid& id) {
  return SerialRecord("utUuid", Concat({SerialHeader(1), SerialString(id.ToString())}));
}

ByteImage SideRecord(const utUuid& id, int32_t zOrigin, double limitPlane, bool useLimitPlane) {
  return SerialRecord("mcMaterialSideData",
                      Concat({SerialHeader(2), UuidRecord(id), SerialInt32(zOrigin),
                              SerialDouble(limitPlane), SerialBool(useLimitPlane)}));
}

// The older record ends after the Z origin; version 2 appends the limit plane and its switch.
ByteImage SideRecordVersion1(const utUuid& id, int32_t zOrigin) {
  return SerialRecord("mcMaterialSideData",
                      Concat({SerialHeader(1), UuidRecord(id), SerialInt32(zOrigin)}));
}

ByteImage RotaryRecord(double length, double diameter, int32_t orientation, bool hasData) {
  return SerialRecord("mcRotaryMaterialData",
                      Concat({SerialHeader(2), SerialDouble(length), SerialDouble(diameter),
                              SerialInt32(orientation), SerialBool(hasData)}));
}

// Version 1 holds two more integers between the orientation and the flag, so a reader must skip
// them to find the flag.
ByteImage RotaryRecordVersion1(double length, double diameter, int32_t orientation, int32_t extra1,
                               int32_t extra2, bool hasData) {
  return SerialRecord("mcRotaryMaterialData",
                      Concat({SerialHeader(1), SerialDouble(length), SerialDouble(diameter),
                              SerialInt32(orientation), SerialInt32(extra1), SerialInt32(extra2),
                              SerialBool(hasData)}));
}

ByteImage ModesImage(int32_t xyOrigin, int32_t zOrigin, int32_t jobType, int32_t flip) {
  return Concat(
      {SerialInt32(xyOrigin), SerialInt32(zOrigin), SerialInt32(jobType), SerialInt32(flip)});
}

ByteImage SidesImage(std::initializer_list<ByteImage> records) {
  // The count goes first and is taken from the list, so it cannot disagree with the records that
  // follow.
  ByteImage image = SerialInt32(static_cast<int32_t>(records.size()));
  for (const ByteImage& record : records) image.insert(image.end(), record.begin(), record.end());
  return image;
}

ByteImage InchBlockImage(int32_t version, const ByteImage& bounds, const ByteImage& modes,
                         const ByteImage& sides, const ByteImage& rotary) {
  // An empty rotary image adds no bytes, which is how a version 7 block is made.
  return Concat({SerialInt32(version), {0x00, 0x01}, bounds, modes, sides, rotary});
}

ByteImage StoredBlock(mcMaterialBlock& block) {
  MemoryArchiveFile file;
  platform::Archive archive(file, platform::Archive::Mode::Store);
  block.Serialize(archive);
  // The archive is closed before the bytes are taken, so that the image is complete.
  archive.Close();
  return file.Bytes();
}

void LoadBlock(const ByteImage& image, mcMaterialBlock& block) {
  MemoryArchiveFile file(image);
  platform::Archive archive(file, platform::Archive::Mode::Load);
  block.Serialize(archive);
  uint8_t rest[16];
  // A read that returns 0 shows that the block consumed the whole image; a wrong field size would
  // leave a remainder.
  EXPECT_EQ(archive.Read(rest, sizeof rest), 0u) << "bytes left after the block";
}

std::wstring LoadFailure(const ByteImage& image, mcMaterialBlock& block) {
  try {
    LoadBlock(image, block);
  } catch (const dxoCString& e) {
    return e;
  }
  return L"no exception";
}
