#pragma once
// Archive images of material blocks: the block's own part as Serialize writes and reads it, and
// the records of its sides and rotary cylinder.

#include <cstdint>
#include <initializer_list>
#include <string>

#include "foundation/uuid/utUuid.h"
#include "material/mcMaterialBlock.h"
#include "testing/ByteImage.h"

// The six box bounds: min x, y, z, max x, y, z.
ByteImage BoundsImage(double minX, double minY, double minZ, double maxX, double maxY, double maxZ);
// The bounds of an empty box.
ByteImage EmptyBoundsImage();
ByteImage UuidRecord(const utUuid& id);
// A side record of version 2, or of version 1 (without the limit plane and its flag).
ByteImage SideRecord(const utUuid& id, int32_t zOrigin, double limitPlane, bool useLimitPlane);
ByteImage SideRecordVersion1(const utUuid& id, int32_t zOrigin);
// A rotary record of version 2, or of version 1 (with two int32 values before has data).
ByteImage RotaryRecord(double length, double diameter, int32_t orientation, bool hasData);
ByteImage RotaryRecordVersion1(double length, double diameter, int32_t orientation, int32_t extra1,
                               int32_t extra2, bool hasData);

// The XY origin, Z origin, job type and flip of versions 6 and later.
ByteImage ModesImage(int32_t xyOrigin, int32_t zOrigin, int32_t jobType, int32_t flip);
// The side count, then the records.
ByteImage SidesImage(std::initializer_list<ByteImage> records);
// A block of version 7 or later in inches with its Z origin on top: the version, the two flags,
// then the rest (a version 7 block has no rotary record).
ByteImage InchBlockImage(int32_t version, const ByteImage& bounds, const ByteImage& modes,
                         const ByteImage& sides, const ByteImage& rotary);

// What Serialize stores.
ByteImage StoredBlock(mcMaterialBlock& block);
// Loads the image with Serialize; every byte must be read.
void LoadBlock(const ByteImage& image, mcMaterialBlock& block);
// The text of the dxoCString that loading throws, "no exception" when it loads.
std::wstring LoadFailure(const ByteImage& image, mcMaterialBlock& block);
