// The archive form of material blocks: byte images of every version, records and refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "material/mcMaterialBlock.h"
#include "material/mcMaterialModes.h"
#include "material/tests/ChangeCounter.h"
#include "material/tests/LimitPlaneSwitch.h"
#include "material/tests/MaterialImages.h"
#include "platform/archive/Archive.h"
#include "testing/ArchiveCause.h"
#include "testing/MemoryArchiveFile.h"
#include "testing/SerialImage.h"

namespace {

using Cause = platform::ArchiveException::Cause;

const utUuid kSideA("0123abcd-4567-89ab-cdef-0123456789ab");
const utUuid kSideB("fedcba98-7654-4321-8fed-cba987654321");
const utUuid kSideC("11111111-2222-4333-8444-555555555555");

// Everything of a block that loading may change, so that "as it was" can be compared.
struct Snapshot {
  ByteImage stored;
  // The archive image holds neither the active side nor the rotary flag, so both are compared
  // beside it; a load that changed just one of them would otherwise go unnoticed.
  utUuid activeSide;
  bool rotaryMissing;
  bool operator==(const Snapshot& other) const {
    return stored == other.stored && activeSide == other.activeSide &&
           rotaryMissing == other.rotaryMissing;
  }
};

Snapshot SnapshotOf(mcMaterialBlock& block) {
  return {StoredBlock(block), block.GetActiveSide(), block.IsRotaryMissing()};
}

// A version 8 block of 10 x 10 x 1 in inches with its Z origin on top.
ByteImage Version8(const ByteImage& modes, const ByteImage& sides, const ByteImage& rotary) {
  return InchBlockImage(8, BoundsImage(0, 0, -1, 10, 10, 0), modes, sides, rotary);
}

// The rotary record of a new block: all fields zero and no data. Version 8 images carry such a
// record even when the job is not rotary.
const ByteImage kNoRotary = RotaryRecord(0, 0, 0, false);

// An untouched block must give exactly this image, and loading the image into a block with content
// must bring that block back to the initial state.
TEST(MaterialArchive, NewBlockStoresVersion8AndReadsBackEmpty) {
  mcMaterialBlock block;
  // In order: version, two bool bytes, box, modes, number of sides, rotary record. The first byte
  // says millimetres, the second that the Z origin is Top: 0x01 here, but 0x00 for the Middle
  // block of the next test.
  const ByteImage expected = Concat({SerialInt32(8),
                                     {0x00, 0x01},
                                     EmptyBoundsImage(),
                                     ModesImage(0, 0, 0, 0),
                                     SerialInt32(0),
                                     kNoRotary});
  ASSERT_EQ(expected.size(), 148u);
  ASSERT_EQ(StoredBlock(block), expected);

  mcMaterialBlock loaded;
  // Units, box and both origins set here differ from a new block's, so a field that loading
  // skipped would show in the checks below.
  loaded.SetBlock(true, 1, 2, 3, mcXYOrigin::Centre, {0, 0}, mcZOrigin::Bottom);
  // Connected after SetBlock, which signals once itself, so that the count covers loading alone.
  ChangeCounter changes(loaded);
  LoadBlock(expected, loaded);
  EXPECT_EQ(changes.Take(), 0) << "loading emits nothing";
  EXPECT_FALSE(loaded.GetBlock().IsValid());
  EXPECT_FALSE(loaded.IsInMM());
  EXPECT_EQ(loaded.GetXYOrigin(), 0);
  EXPECT_EQ(loaded.GetZOrigin(), 0);
  EXPECT_FALSE(loaded.IsRotaryMissing());
  EXPECT_TRUE(loaded.IsSameAs(block, true));
}

TEST(MaterialArchive, FullBlockByteForByteAndBack) {
  // The limit plane setters store nothing while the feature is off, so the switch has to exist
  // before they run.
  const LimitPlaneSwitch limitPlanes;
  mcMaterialBlock block;
  // The point is the top right corner, so the minimum corner is (100 - 100, 50 - 50) = (0, 0);
  // Middle splits the thickness of 10 into a Z range from -5 to 5.
  ASSERT_TRUE(
      block.SetBlock(true, 100, 50, 10, mcXYOrigin::TopRight, {100, 50}, mcZOrigin::Middle));
  ASSERT_TRUE(block.SetDoubleSided(mcSideFlip::AboutY));
  block.AddSide(kSideA);
  block.AddSide(kSideB);
  block.SetSideLimitPlane(kSideB, -3.5);
  block.SetSideUseLimitPlane(kSideB, true);
  // The side added last, kSideB, is the active one. Changing kSideA therefore leaves the block's
  // own Z origin at Middle, and the modes below still hold 1 for it.
  ASSERT_TRUE(block.SetSideZOrigin(kSideA, mcZOrigin::Bottom));
  mcRotaryMaterialData& rotary = block.GetRotaryData();
  rotary.SetLength(30);
  rotary.SetDiameter(12);
  rotary.SetOrientation(mcRotaryOrientation::AlongY);
  // SetDoubleSided clears the has-data flag, so the record is validated after that call; the other
  // way round the image would end in false.
  rotary.Validate();

  // ModesImage takes XY origin, Z origin, job type and flip: TopRight is 2, Middle 1, double-sided
  // 1 and AboutY 1. Each side record has a Z origin of its own, here 2 and 1.
  const ByteImage expected = Concat({SerialInt32(8),
                                     {0x01, 0x00},
                                     BoundsImage(0, 0, -5, 100, 50, 5),
                                     ModesImage(2, 1, 1, 1),
                                     SerialInt32(2),
                                     SideRecord(kSideA, 2, 0.0, false),
                                     SideRecord(kSideB, 1, -3.5, true),
                                     RotaryRecord(30, 12, 1, true)});
  ASSERT_EQ(StoredBlock(block), expected);

  mcMaterialBlock loaded;
  LoadBlock(expected, loaded);
  EXPECT_EQ(StoredBlock(loaded), expected);
  EXPECT_TRUE(loaded.GetActiveSide().IsNil()) << "the active side is not stored";
  // Compared without the sides: the active side counts in SidesEqual, and it is nil in the loaded
  // block but kSideB in the other.
  EXPECT_TRUE(loaded.IsSameAs(block, false));
  ASSERT_EQ(loaded.GetSides().size(), 2u);
  EXPECT_EQ(*loaded.GetSides()[1], *block.GetSides()[1]);
  EXPECT_NE(loaded.GetSides()[1], block.GetSides()[1]) << "sides of their own";
  EXPECT_EQ(loaded.GetSideLimitPlane(kSideB), -3.5);
  EXPECT_EQ(loaded.GetRotaryData(), block.GetRotaryData());
}

TEST(MaterialArchive, AsAnArchiveObjectByClassName) {
  mcMaterialBlock block;
  ASSERT_TRUE(block.SetBlock(false, 4, 3, 1, mcXYOrigin::BottomLeft, {1, 1}, mcZOrigin::Top));
  MemoryArchiveFile file;
  platform::Archive store(file, platform::Archive::Mode::Store);
  store << &block;
  store.Close();
  const std::string name = "mcMaterialBlock";
  // An object is preceded by its class: the new-class tag FF FF, schema 1 and the length of the
  // name, each in two little-endian bytes, then the name. For these 15 characters the length is 0F
  // 00.
  const ByteImage classRecord =
      Concat({{0xFF, 0xFF, 0x01, 0x00}, LittleEndian(name.size(), 2), BytesOf(name)});
  ASSERT_EQ(file.Bytes(), Concat({classRecord, StoredBlock(block)}));

  MemoryArchiveFile input(file.Bytes());
  platform::Archive load(input, platform::Archive::Mode::Load);
  mcMaterialBlock* created = nullptr;
  load >> created;
  // The archive creates the object and the caller has to delete it. Ownership is taken before the
  // first assertion, since a failing ASSERT returns from the test at once.
  const std::unique_ptr<mcMaterialBlock> owner(created);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->GetRuntimeClass()->GetName(), name);
  EXPECT_EQ(created->GetRuntimeClass()->GetSchema(), 1);
  EXPECT_EQ(created->GetBlock(), block.GetBlock());
}

// An image of an older version and the state a block must have after loading it. Some expected
// values come from the image, others are what the block held before.
struct VersionCase {
  const char* name;
  ByteImage image;
  bool inMM;
  int32_t xyOrigin;
  int32_t zOrigin;
  int32_t jobType;
  int32_t flip;
  std::vector<utUuid> sides;  // with the block's Z origin each
};

TEST(MaterialArchive, OlderVersionsTable) {
  const ByteImage bounds = BoundsImage(1, 2, 3, 4, 5, 6);
  // Before version 5 the second byte alone gives the Z origin: 1 means Top (0), 0 means Bottom
  // (2). From version 5 the stored number wins: that case has the byte at 1 and still gets Middle
  // (1). The bool that ends versions 2 and 3 is the XY origin: true gives bottom left (0), false
  // gives centre (4).
  const std::vector<VersionCase> cases = {
      // Before version 2 the XY origin and before 6 the flip keep their values; the job type
      // becomes single-sided; before 7 the sides stay and take the Z origin.
      {"1", Concat({SerialInt32(1), {0x01, 0x00}, bounds}), true, 3, 2, 0, 1, {kSideC}},
      {"3, not bottom left",
       Concat({SerialInt32(3), {0x00, 0x01}, bounds, {0x00}}),
       false,
       4,
       0,
       0,
       1,
       {kSideC}},
      {"2, bottom left",
       Concat({SerialInt32(2), {0x00, 0x00}, bounds, {0x01}}),
       false,
       0,
       2,
       0,
       1,
       {kSideC}},
      {"4",
       Concat({SerialInt32(4), {0x00, 0x00}, bounds, SerialInt32(1)}),
       false,
       1,
       2,
       0,
       1,
       {kSideC}},
      {"5",
       Concat({SerialInt32(5), {0x00, 0x01}, bounds, SerialInt32(2), SerialInt32(1)}),
       false,
       2,
       1,
       0,
       1,
       {kSideC}},
      {"6",
       Concat({SerialInt32(6), {0x00, 0x01}, bounds, ModesImage(0, 2, 1, 0)}),
       false,
       0,
       2,
       1,
       0,
       {kSideC}},
      {"7",
       Concat({SerialInt32(7),
               {0x00, 0x01},
               bounds,
               ModesImage(0, 1, 2, 0),
               SidesImage({SideRecord(kSideA, 1, 0, false)})}),
       false,
       0,
       1,
       2,
       0,
       {kSideA}},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.name);
    mcMaterialBlock block;
    // TopLeft (3) and AboutY (1) are not the defaults of 0, so a value that was kept can be told
    // from one that was reset. SetRotary leaves the flip alone and makes the change to
    // single-sided visible.
    ASSERT_TRUE(block.SetBlock(false, 10, 10, 1, mcXYOrigin::TopLeft, {0, 10}, mcZOrigin::Top));
    ASSERT_TRUE(block.SetDoubleSided(mcSideFlip::AboutY));
    block.SetRotary();
    block.GetRotaryData().SetLength(5);
    block.GetRotaryData().Validate();
    block.AddSide(kSideC);

    LoadBlock(c.image, block);
    EXPECT_EQ(block.IsInMM(), c.inMM);
    EXPECT_EQ(block.GetXYOrigin(), c.xyOrigin);
    EXPECT_EQ(block.GetZOrigin(), c.zOrigin);
    EXPECT_EQ(block.GetJobType(), c.jobType);
    EXPECT_EQ(block.GetJobSideFlipTransform(), c.flip);
    ASSERT_EQ(block.GetSides().size(), c.sides.size());
    for (size_t i = 0; i < c.sides.size(); ++i) {
      EXPECT_EQ(block.GetSides()[i]->GetId(), c.sides[i]);
      EXPECT_EQ(block.GetSides()[i]->GetZOrigin(), c.zOrigin);
    }
    // In the version 7 case kSideC is no longer among the sides, yet the active identifier still
    // stays.
    EXPECT_EQ(block.GetActiveSide(), kSideC) << "kept as it was";
    // The stored box is taken as it is. Its Z range from 3 to 6 fits none of the Z origins;
    // placing it for Top would give -3 to 0.
    EXPECT_EQ(block.GetBlock(), geBox3(gePoint3(1, 2, 3), gePoint3(4, 5, 6))) << "not placed";
    // These versions have no rotary record, so the flag is raised and the valid record of length 5
    // set above gives way to an empty one.
    EXPECT_TRUE(block.IsRotaryMissing());
    EXPECT_FALSE(block.GetRotaryData().HasData());
    EXPECT_EQ(block.GetRotaryData().GetLength(), 0.0);
  }
}

// Nested records have versions of their own: a version 8 block may hold version 1 records for its
// sides and its rotary data.
TEST(MaterialArchive, OlderSideAndRotaryRecords) {
  const LimitPlaneSwitch limitPlanes;
  mcMaterialBlock block;
  // The 7 and 9 are the two extra numbers of the old rotary record, which reading drops; the
  // has-data flag behind them must still arrive as true.
  LoadBlock(Version8(ModesImage(0, 0, 2, 0), SidesImage({SideRecordVersion1(kSideA, 1)}),
                     RotaryRecordVersion1(30, 12, 1, 7, 9, true)),
            block);
  ASSERT_EQ(block.GetSides().size(), 1u);
  // From the record, not from the block, whose Z origin is 0 here.
  EXPECT_EQ(block.GetSideZOrigin(kSideA), 1);
  EXPECT_EQ(block.GetSideLimitPlane(kSideA), 0.0) << "a new side's";
  EXPECT_FALSE(block.GetSideUseLimitPlane(kSideA));
  const mcRotaryMaterialData& rotary = block.GetRotaryData();
  EXPECT_EQ(rotary.GetLength(), 30);
  EXPECT_EQ(rotary.GetDiameter(), 12);
  EXPECT_EQ(rotary.GetOrientation(), 1);
  EXPECT_TRUE(rotary.HasData());
  // The flag follows the version of the block, not that of the rotary record in it.
  EXPECT_FALSE(block.IsRotaryMissing());
}

// The feature decides what the getters and setters do, not what is read and stored, so a block
// edited while it is off loses no limit planes.
TEST(MaterialArchive, LimitPlanesRoundTripWhateverTheSwitchSays) {
  const ByteImage image =
      Version8(ModesImage(0, 0, 0, 0), SidesImage({SideRecord(kSideA, 0, -2.25, true)}), kNoRotary);
  mcMaterialBlock block;
  LoadBlock(image, block);
  EXPECT_EQ(block.GetSideLimitPlane(kSideA), 0.0) << "switched off";
  EXPECT_FALSE(block.GetSideUseLimitPlane(kSideA));
  // Ignored while the feature is off: the image below still has -2.25, not 7.
  block.SetSideLimitPlane(kSideA, 7.0);
  EXPECT_EQ(StoredBlock(block), image) << "kept and written back unchanged";
  const LimitPlaneSwitch limitPlanes;
  EXPECT_EQ(block.GetSideLimitPlane(kSideA), -2.25);
  EXPECT_TRUE(block.GetSideUseLimitPlane(kSideA));
}

// An image that must be refused, with the exact message that loading has to give.
struct RefusalCase {
  const char* name;
  ByteImage image;
  std::wstring message;
};

TEST(MaterialArchive, RefusedArchivesLeaveTheBlockAsItWas) {
  const std::wstring wrongVersion = L"mcMaterialBlock::Serialize - wrong version";
  const std::wstring outOfRange = L"mcMaterialBlock::Serialize - mode out of range";
  // Faults inside a side or rotary record give this general message. A bad mode of the block
  // itself has its own message, so Z origin 3 of the block and Z origin 4 of a side are reported
  // differently.
  const std::wstring readError = L"Serialization Read Error";
  const ByteImage modes = ModesImage(0, 0, 0, 0);
  const std::vector<RefusalCase> cases = {
      {"version 9", Concat({SerialInt32(9), {0x00, 0x01}, EmptyBoundsImage()}), wrongVersion},
      {"version 0", Concat({SerialInt32(0), {0x00, 0x01}, EmptyBoundsImage()}), wrongVersion},
      {"version -1", Concat({SerialInt32(-1), {0x00, 0x01}, EmptyBoundsImage()}), wrongVersion},
      {"XY origin 5", Version8(ModesImage(5, 0, 0, 0), SidesImage({}), kNoRotary), outOfRange},
      {"XY origin -1", Version8(ModesImage(-1, 0, 0, 0), SidesImage({}), kNoRotary), outOfRange},
      {"Z origin 3", Version8(ModesImage(0, 3, 0, 0), SidesImage({}), kNoRotary), outOfRange},
      {"job type 3", Version8(ModesImage(0, 0, 3, 0), SidesImage({}), kNoRotary), outOfRange},
      {"flip 2", Version8(ModesImage(0, 0, 1, 2), SidesImage({}), kNoRotary), outOfRange},
      {"a side of another registered type",
       Version8(modes, SidesImage({UuidRecord(kSideA)}), kNoRotary), readError},
      {"an empty side record", Version8(modes, SidesImage({SerialEmptyRecord()}), kNoRotary),
       readError},
      {"an unregistered side type",
       Version8(modes, SidesImage({SerialRecord("mcOtherSide", SerialHeader(1))}), kNoRotary),
       readError},
      {"a side with Z origin 4",
       Version8(modes, SidesImage({SideRecord(kSideA, 4, 0, false)}), kNoRotary), readError},
      {"a side of version 3",
       Version8(modes,
                SidesImage({SerialRecord("mcMaterialSideData",
                                         Concat({SerialHeader(3), UuidRecord(kSideA)}))}),
                kNoRotary),
       readError},
      {"a rotary record of version 3",
       Version8(modes, SidesImage({}), SerialRecord("mcRotaryMaterialData", SerialHeader(3))),
       readError},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    mcMaterialBlock block;
    // Read from an old archive first, so that the rotary flag has something to lose.
    LoadBlock(Concat({SerialInt32(7),
                      {0x01, 0x00},
                      BoundsImage(0, 0, 0, 3, 2, 1),
                      ModesImage(3, 2, 1, 1),
                      SidesImage({SideRecord(kSideB, 2, 0, false)})}),
              block);
    // The side is there already, so none is added; the call makes it active. Without it the active
    // side would be nil and a refused load that cleared it could not be noticed.
    block.AddSide(kSideB);
    const Snapshot before = SnapshotOf(block);
    // Connected after the block is prepared, so that only signals of the refused load would count.
    ChangeCounter changes(block);
    EXPECT_EQ(LoadFailure(c.image, block), c.message);
    EXPECT_TRUE(SnapshotOf(block) == before);
    EXPECT_EQ(changes.Take(), 0);
  }
}

// Running out of data is told by the cause of the archive exception, not by a message as in the
// test above, but the block must stay just as untouched.
TEST(MaterialArchive, DataThatEndsEarlyLeavesTheBlockAsItWas) {
  const ByteImage complete = Version8(
      ModesImage(0, 0, 0, 0),
      Concat({SerialInt32(2), SideRecord(kSideA, 0, 0, false), SideRecord(kSideB, 0, 0, false)}),
      kNoRotary);
  // Without its last byte the image lacks just the has-data flag of the rotary record, so all that
  // comes before has been read when the load fails; the block may change only after the whole
  // image is in. The 30 bytes end long before the sides.
  const std::vector<ByteImage> cut = {
      ByteImage(complete.begin(), complete.end() - 1),
      ByteImage(complete.begin(), complete.begin() + 30),
      // A count that only claims: the data ends at once, nothing is reserved for it.
      Version8(ModesImage(0, 0, 0, 0), SerialInt32(0x7FFFFFFF), {}),
  };
  for (const ByteImage& image : cut) {
    mcMaterialBlock block;
    ASSERT_TRUE(block.SetBlock(true, 3, 3, 3, mcXYOrigin::Centre, {0, 0}, mcZOrigin::Middle));
    block.AddSide(kSideC);
    const Snapshot before = SnapshotOf(block);
    EXPECT_EQ(ArchiveCauseOf([&] { LoadBlock(image, block); }), Cause::EndOfFile);
    EXPECT_TRUE(SnapshotOf(block) == before);
  }
}

}  // namespace
