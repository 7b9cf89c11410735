/*
 * Gives the test classes their stored form, their class records and their places in the registry.
 * Each record is a static inside a function, made on first use, so the registrations at the end
 * can ask for it during static construction and a derived record finds its base ready. Serialize
 * handles both directions and must read fields in the order it writes them.
 */
#include "platform/archive/tests/ArchiveTestClasses.h"

#include <stdexcept>

namespace {

const platform::RuntimeClass* Root() { return platform::ArchiveObject::StaticRuntimeClass(); }

}  // namespace

void TestPoint::Serialize(platform::Archive& archive) {
  if (archive.IsStoring()) {
    archive << x << y;
  } else {
    archive >> x >> y;
  }
}

const platform::RuntimeClass* TestPoint::StaticRuntimeClass() {
  static const platform::RuntimeClass c("TestPoint", 2, Root(),
                                        &platform::NewArchiveObject<TestPoint>);
  return &c;
}

const platform::RuntimeClass* TestShape::StaticRuntimeClass() {
  // The null factory lets the class be found by name but never created from an archive.
  static const platform::RuntimeClass c("TestShape", 1, Root(), nullptr);
  return &c;
}

void TestCircle::Serialize(platform::Archive& archive) {
  if (archive.IsStoring()) {
    // The centre goes through the archive as an object, so a point shared by two circles is stored
    // once and then referred to.
    archive << radius << centre;
  } else {
    archive >> radius >> centre;
  }
}

const platform::RuntimeClass* TestCircle::StaticRuntimeClass() {
  static const platform::RuntimeClass c("TestCircle", 1, TestShape::StaticRuntimeClass(),
                                        &platform::NewArchiveObject<TestCircle>);
  return &c;
}

void TestFailingLoad::Serialize(platform::Archive& archive) {
  if (archive.IsStoring()) {
    archive << point;
    return;
  }
  archive >> point;
  // Deletes a point that the archive has already indexed, so a later reference to it would dangle
  // unless the archive drops that index.
  delete point;
  point = nullptr;
  throw std::runtime_error("damaged");
}

const platform::RuntimeClass* TestFailingLoad::StaticRuntimeClass() {
  static const platform::RuntimeClass c("TestFailingLoad", 1, Root(),
                                        &platform::NewArchiveObject<TestFailingLoad>);
  return &c;
}

namespace {

// These run before the tests start. Each record is complete before its registration is, so at exit
// it is destroyed after it.
const platform::RuntimeClassRegistration kPoint(TestPoint::StaticRuntimeClass());
const platform::RuntimeClassRegistration kShape(TestShape::StaticRuntimeClass());
const platform::RuntimeClassRegistration kCircle(TestCircle::StaticRuntimeClass());
const platform::RuntimeClassRegistration kFailing(TestFailingLoad::StaticRuntimeClass());

}  // namespace
