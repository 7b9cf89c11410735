// Names nothing of the material model: only its start-up registrations can make its archive
// class, its side record and its switch known here.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/features/Feature.h"
#include "foundation/features/FeatureManager.h"
#include "foundation/serial/ISerializable.h"
#include "foundation/serial/TypeRegistry.h"
#include "platform/archive/Archive.h"
#include "platform/archive/ArchiveObject.h"
#include "platform/archive/RuntimeClass.h"
#include "testing/MemoryArchiveFile.h"
#include "testing/SerialImage.h"

namespace {

// The three lookups go by name alone, so each can succeed only if code linked into the test
// program registered the entry before the test body ran.
TEST(MaterialRegistration, ArchiveClassSideRecordAndSwitchAreRegistered) {
  const platform::RuntimeClass* block = platform::FindRuntimeClass("mcMaterialBlock");
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->GetSchema(), 1);
  EXPECT_TRUE(block->IsCreatable());

  const std::unique_ptr<serial::ISerializable> side = serial::CreateByName("mcMaterialSideData");
  ASSERT_NE(side, nullptr);
  EXPECT_EQ(side->GetType()->name, "mcMaterialSideData");
  EXPECT_EQ(serial::CreateByName("mcRotaryMaterialData"), nullptr) << "read in place only";

  const dbg::Feature* limitPlane = dbg::FeatureManager::Instance()->Find("mcUSE_LIMIT_PLANE");
  ASSERT_NE(limitPlane, nullptr);
  EXPECT_EQ(limitPlane->GetDescription(),
            "Use the limit plane value for limiting the depth of 3D toolpaths.");
  EXPECT_FALSE(limitPlane->IsEnabled());
}

// Takes the path of a first object in an archive: new-class tag, lookup by name, creation, then
// the block's own Serialize.
TEST(MaterialRegistration, ABlockIsReadByItsClassName) {
  const std::string name = "mcMaterialBlock";
  // The tag 0xFFFF and schema 1 come first, both low byte first, then the name length 15 as 0F 00
  // and the name itself. The block's data follows without padding: version 6, two flag bytes, six
  // bounds with minimum z at -1, and four 32-bit values.
  const ByteImage bytes = Concat({{0xFF, 0xFF, 0x01, 0x00},
                                  LittleEndian(name.size(), 2),
                                  BytesOf(name),
                                  SerialInt32(6),
                                  {0x01, 0x01},
                                  SerialDouble(0),
                                  SerialDouble(0),
                                  SerialDouble(-1),
                                  SerialDouble(4),
                                  SerialDouble(3),
                                  SerialDouble(0),
                                  SerialInt32(0),
                                  SerialInt32(0),
                                  SerialInt32(0),
                                  SerialInt32(0)});
  MemoryArchiveFile file(bytes);
  platform::Archive archive(file, platform::Archive::Mode::Load);
  // A null request accepts an object of any class. The object is new rather than a back reference,
  // so the caller owns it and the unique_ptr may delete it.
  const std::unique_ptr<platform::ArchiveObject> object(archive.ReadObject(nullptr));
  ASSERT_NE(object, nullptr);
  // Compares record addresses, so the object must return the very record that is registered under
  // the name.
  EXPECT_EQ(object->GetRuntimeClass(), platform::FindRuntimeClass(name));
  EXPECT_EQ(file.Position(), bytes.size());
}

}  // namespace
