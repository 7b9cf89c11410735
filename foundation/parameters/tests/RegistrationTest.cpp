// Knows the parameter classes only by their registered names: the registrations must survive
// static linking.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/archive/Archive.h"
#include "platform/archive/RuntimeClass.h"
#include "testing/ByteImage.h"
#include "testing/MemoryArchiveFile.h"

namespace {

// Uses no symbol of the two classes, so nothing here makes the linker keep their object files; a
// dropped registration shows up as a null lookup.
TEST(ParameterRegistration, ClassesFoundByName) {
  ASSERT_NE(platform::FindRuntimeClass("utParameter"), nullptr);
  const std::string name = "utParameterList";
  ASSERT_NE(platform::FindRuntimeClass(name), nullptr);
  // An empty list of version 1.
  const ByteImage bytes = Concat({{0xFF, 0xFF, 0x01, 0x00},
                                  LittleEndian(name.size(), 2),
                                  BytesOf(name),
                                  LittleEndian(1, 4),
                                  LittleEndian(0, 4)});
  // After the class name the bytes hold what utParameterList::Serialize reads: version 1 and count
  // 0.
  MemoryArchiveFile file(bytes);
  platform::Archive archive(file, platform::Archive::Mode::Load);
  const std::unique_ptr<platform::ArchiveObject> object(archive.ReadObject(nullptr));
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->GetRuntimeClass()->GetName(), name);
  // All 29 bytes are used: 4 + 2 + 15 for the class, 4 + 4 for the list.
  EXPECT_EQ(file.Position(), bytes.size());
}

}  // namespace
