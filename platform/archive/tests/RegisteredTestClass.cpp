// An archive class known to its test program only by name: it must be registered although the
// program refers to none of its symbols.
#include "platform/archive/Archive.h"
#include "platform/archive/ArchiveObject.h"
#include "platform/archive/RuntimeClass.h"

namespace {

class TestRegisteredClass : public platform::ArchiveObject {
 public:
  const platform::RuntimeClass* GetRuntimeClass() const override { return StaticRuntimeClass(); }
  void Serialize(platform::Archive& archive) override {
    if (archive.IsLoading()) archive >> value_;
  }

  static const platform::RuntimeClass* StaticRuntimeClass() {
    static const platform::RuntimeClass c("TestRegisteredClass", 1,
                                          platform::ArchiveObject::StaticRuntimeClass(),
                                          &platform::NewArchiveObject<TestRegisteredClass>);
    return &c;
  }

 private:
  int32_t value_ = 0;
};

const platform::RuntimeClassRegistration kRegistration(TestRegisteredClass::StaticRuntimeClass());

}  // namespace
