// A material block's registry defaults, over the registry store in a temporary folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/defaults/utDefaultsStoreRegistry.h"
#include "material/mcMaterialBlock.h"
#include "material/mcMaterialModes.h"
#include "material/tests/ChangeCounter.h"
#include "testing/DecimalCommaLocale.h"
#include "testing/DefaultsFixture.h"

namespace {

const std::wstring kSection = L"Material";
const utUuid kA("aaaaaaaa-0000-4000-8000-000000000001");

geBox3 Box(double minX, double minY, double minZ, double maxX, double maxY, double maxZ) {
  return geBox3(gePoint3(minX, minY, minZ), gePoint3(maxX, maxY, maxZ));
}

class MaterialDefaults : public DefaultsFixture {
 protected:
  // The keys in the section.
  bool Has(const wchar_t* key) const {
    // Both value types are asked for because lengths are saved as text (MaxX reads back as "61.75"
    // further down). A check for absence that tried one type alone could pass while the key exists
    // under the other.
    return store_.HasInt(utTypeTag<int>(), kSection, key) ||
           store_.HasString(utTypeTag<std::wstring>(), kSection, key);
  }

  // The tests set and read keys here, while LoadDefaults(kSection) and SaveDefaults(kSection) get
  // no store argument. Both must therefore reach the same registry store, or the values set here
  // would have no effect on the block.
  utDefaultsStoreRegistry store_;
};

TEST_F(MaterialDefaults, EmptySectionGivesTheInchBlock) {
  mcMaterialBlock block;
  ChangeCounter changes(block);
  block.LoadDefaults(kSection);
  EXPECT_FALSE(block.IsInMM());
  // The default inch box is 10 x 10 x 0.5. With the Z origin on top its thickness runs downwards,
  // so z goes from -0.5 to 0.
  EXPECT_EQ(block.GetBlock(), Box(0, 0, -0.5, 10, 10, 0));
  EXPECT_EQ(block.GetZOrigin(), mcZOrigin::Top);
  EXPECT_EQ(block.GetXYOrigin(), mcXYOrigin::BottomLeft);
  EXPECT_EQ(block.GetJobType(), mcJobType::SingleSided);
  const mcRotaryMaterialData& rotary = block.GetRotaryData();
  EXPECT_EQ(rotary.GetLength(), 48.0);
  EXPECT_EQ(rotary.GetDiameter(), 8.0);
  EXPECT_EQ(rotary.GetOrientation(), 0);
  EXPECT_TRUE(rotary.HasData());
  // Units, box, origins, job type and rotary data together raise a single notification, not one
  // for each value.
  EXPECT_EQ(changes.Take(), 1);
}

TEST_F(MaterialDefaults, MillimetresOnly) {
  store_.SetBool(kSection, L"InMM", true);
  mcMaterialBlock block;
  block.LoadDefaults(kSection);
  EXPECT_TRUE(block.IsInMM());
  // The millimetre box has round sizes of its own, 250 x 250 x 10. It is not the inch box
  // converted, which would be 254 wide.
  EXPECT_EQ(block.GetBlock(), Box(0, 0, -10, 250, 250, 0));
}

TEST_F(MaterialDefaults, OlderKeysAreReadWithoutTheNewerOnes) {
  store_.SetBool(kSection, L"ZOriginOnSurface", false);
  store_.SetBool(kSection, L"XYOriginInBlc", false);
  mcMaterialBlock block;
  block.LoadDefaults(kSection);
  EXPECT_EQ(block.GetZOrigin(), mcZOrigin::Bottom);
  EXPECT_EQ(block.GetXYOrigin(), mcXYOrigin::Centre);
  // The Z origin decides where the thickness lies, here 0 to 0.5 for Bottom. The XY origin does
  // not move the default box: x and y stay 0 to 10 although the origin is now Centre.
  EXPECT_EQ(block.GetBlock(), Box(0, 0, 0, 10, 10, 0.5));

  // The older keys are still in the section at this point, so the second load shows that the newer
  // keys win when both are present.
  store_.SetInt(kSection, L"ZOrigin", mcZOrigin::Middle);
  store_.SetInt(kSection, L"XYOrigin", mcXYOrigin::TopLeft);
  block.LoadDefaults(kSection);
  EXPECT_EQ(block.GetZOrigin(), mcZOrigin::Middle);
  EXPECT_EQ(block.GetXYOrigin(), mcXYOrigin::TopLeft);
}

TEST_F(MaterialDefaults, StoredZBoundsGiveOnlyTheThickness) {
  // Only the difference of the two bounds counts: 7 - 5 = 2, which the Top origin places at -2 to
  // 0. MinY and MaxY are not stored, so y keeps the default 0 to 10.
  store_.SetDouble(kSection, L"MinZ", 5);
  store_.SetDouble(kSection, L"MaxZ", 7);
  store_.SetDouble(kSection, L"MinX", 10);  // corners in either order
  store_.SetDouble(kSection, L"MaxX", 0);
  mcMaterialBlock block;
  block.AddSide(kA);
  // The side starts at Bottom so that a load which left the sides alone would be noticed when Top
  // is expected below.
  ASSERT_TRUE(block.SetSideZOrigin(kA, mcZOrigin::Bottom));
  store_.SetInt(kSection, L"ZOrigin", mcZOrigin::Top);
  block.LoadDefaults(kSection);
  EXPECT_EQ(block.GetBlock(), Box(0, 0, -2, 10, 10, 0));
  EXPECT_EQ(block.GetSideZOrigin(kA), mcZOrigin::Top) << "every side takes the Z origin";
}

struct RangeCase {
  const wchar_t* key;
  int value;
};

TEST_F(MaterialDefaults, ValuesOutOfRangeFallBack) {
  const std::vector<RangeCase> cases = {
      {L"ZOrigin", 7},
      {L"ZOrigin", -1},
      {L"XYOrigin", 5},
      {L"XYOrigin", -2},
      {L"JobType", 3},
      {L"JobType", -1},
      {L"JobSideFlipTransform", 2},
      {L"JobSideFlipTransform", -1},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << " " << c.value);
    // A section of its own for each value.
    const std::wstring section = std::wstring(c.key) + std::to_wstring(c.value);
    store_.SetInt(section, c.key, c.value);
    mcMaterialBlock block;
    // Middle, TopRight and DoubleSided differ from what a new block gets from an empty section.
    // The checks below can therefore tell "keeps the block's own mode" from "resets to the default
    // mode".
    ASSERT_TRUE(block.SetBlock(false, 1, 1, 1, mcXYOrigin::TopRight, {0, 0}, mcZOrigin::Middle));
    ASSERT_TRUE(block.SetDoubleSided(mcSideFlip::AboutY));
    block.LoadDefaults(section);
    EXPECT_EQ(block.GetZOrigin(), mcZOrigin::Middle);
    EXPECT_EQ(block.GetXYOrigin(), mcXYOrigin::TopRight);
    EXPECT_EQ(block.GetJobType(), mcJobType::DoubleSided);
    EXPECT_EQ(block.GetJobSideFlipTransform(), mcSideFlip::AboutY);
  }
  // The block here is new, with no orientation set before the load, so this checks only that 5 is
  // not taken over.
  store_.SetInt(kSection, L"RotaryOrientation", 5);
  mcMaterialBlock block;
  block.LoadDefaults(kSection);
  EXPECT_EQ(block.GetRotaryData().GetOrientation(), 0);
}

struct BoxCase {
  const char* name;
  double minX, minY, minZ, maxX, maxY, maxZ;
};

// One bad dimension rejects the stored box as a whole. In "no width", the valid y range 0 to 10
// and thickness 1 are dropped too, and the result has the default thickness 0.5. In "too large",
// 1e308 - (-1e308) overflows a double to infinity.
TEST_F(MaterialDefaults, BoxesThatSetBlockWouldRefuseGiveTheDefaultBox) {
  const std::vector<BoxCase> cases = {
      {"no width", 3, 0, 0, 3, 10, 1},
      {"no height", 0, 4, 0, 10, 4, 1},
      {"no thickness", 0, 0, 2, 10, 10, 2},
      {"too large", -1e308, 0, 0, 1e308, 10, 1},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one section, so each must write all six keys; a key left out would carry
    // over from the case before.
    store_.SetDouble(kSection, L"MinX", c.minX);
    store_.SetDouble(kSection, L"MinY", c.minY);
    store_.SetDouble(kSection, L"MinZ", c.minZ);
    store_.SetDouble(kSection, L"MaxX", c.maxX);
    store_.SetDouble(kSection, L"MaxY", c.maxY);
    store_.SetDouble(kSection, L"MaxZ", c.maxZ);
    mcMaterialBlock block;
    block.LoadDefaults(kSection);
    EXPECT_EQ(block.GetBlock(), Box(0, 0, -0.5, 10, 10, 0));
  }
}

TEST_F(MaterialDefaults, SavingWritesNothingWithoutABoxOrRotaryData) {
  // The two saves that must write nothing come first, because a key written by the last one would
  // stay in the section and spoil their checks.
  mcMaterialBlock empty;
  empty.SaveDefaults(kSection);
  EXPECT_FALSE(Has(L"InMM"));

  mcMaterialBlock rotary;
  ASSERT_TRUE(rotary.SetBlock(false, 1, 1, 1, 0, {0, 0}, 0));
  // SetRotary changes the job type but does not mark the rotary data as present, and SaveDefaults
  // then skips the whole block, not just its rotary keys.
  rotary.SetRotary();
  rotary.SaveDefaults(kSection);
  EXPECT_FALSE(Has(L"InMM"));

  mcMaterialBlock single;
  ASSERT_TRUE(single.SetBlock(false, 1, 1, 1, 0, {0, 0}, 0));
  // With the rotary data marked as present, the missing RotaryLength below must come from the job
  // type and not from a lack of data.
  single.GetRotaryData().Validate();
  single.SaveDefaults(kSection);
  EXPECT_TRUE(Has(L"InMM"));
  EXPECT_TRUE(Has(L"MaxZ"));
  EXPECT_FALSE(Has(L"RotaryLength")) << "no rotary keys for a single-sided job";
  EXPECT_FALSE(Has(L"ZOriginOnSurface")) << "the older keys are never written";
  EXPECT_FALSE(Has(L"XYOriginInBlc"));
}

TEST_F(MaterialDefaults, RoundTripInADecimalCommaLocale) {
  // The locale has to stay in force for both the save and the load, so the object lives until the
  // end of the test.
  const DecimalCommaLocale locale;
  mcMaterialBlock block;
  ASSERT_TRUE(
      block.SetBlock(true, 123.25, 45.5, 10, mcXYOrigin::Centre, {0.125, -7}, mcZOrigin::Top));
  block.SetRotary();
  mcRotaryMaterialData& rotary = block.GetRotaryData();
  rotary.SetLength(123.25);
  rotary.SetDiameter(3.5);
  rotary.SetOrientation(mcRotaryOrientation::AlongY);
  rotary.Validate();
  block.SaveDefaults(kSection);
  // Centred on x = 0.125, the right edge is 0.125 + 123.25 / 2 = 61.75. The text must hold a point
  // even in this locale. The fractions used are exact in binary, so the loaded values can be
  // compared with ==.
  EXPECT_EQ(store_.GetString(kSection, L"MaxX", L""), L"61.75");

  mcMaterialBlock loaded;
  loaded.LoadDefaults(kSection);
  EXPECT_EQ(loaded.GetBlock(), block.GetBlock());
  EXPECT_TRUE(loaded.IsSameAs(block, true));
  EXPECT_EQ(loaded.GetRotaryData().GetOrientation(), mcRotaryOrientation::AlongY);
  EXPECT_EQ(loaded.GetRotaryData().GetDiameter(), 3.5);
}

TEST_F(MaterialDefaults, RoundTripOfABoxOnTop) {
  mcMaterialBlock block;
  ASSERT_TRUE(block.SetBlock(false, 20, 30, 10, 0, {5, 5}, mcZOrigin::Top));
  block.SaveDefaults(kSection);
  mcMaterialBlock loaded;
  loaded.LoadDefaults(kSection);
  // The corner at (5, 5) survives because x and y are restored from the stored bounds, while z is
  // rebuilt from the thickness 10 and the Top origin.
  EXPECT_EQ(loaded.GetBlock(), Box(5, 5, -10, 25, 35, 0));
}

TEST_F(MaterialDefaults, AnyStoreWorks) {
  mcMaterialBlock block;
  ASSERT_TRUE(block.SetBlock(false, 2, 2, 2, 0, {0, 0}, mcZOrigin::Bottom));
  // This form is given its store by the caller, and the load must name the same store and section
  // as the save.
  block.SaveDefaults(store_, L"Other");
  mcMaterialBlock loaded;
  loaded.LoadDefaults(store_, L"Other");
  EXPECT_EQ(loaded.GetBlock(), block.GetBlock());
}

}  // namespace
