/*
 * Implements the test classes, whose data is an object header followed, for a shape or circle, by
 * a 32-bit size. Static registrations tie each class name to a factory before the tests run, which
 * is how a record read can create them. The shape's constructors and destructor keep the live
 * count, and circles are included because they run them too.
 */
#include "foundation/serial/tests/TestShapes.h"

#include "foundation/serial/IReader.h"
#include "foundation/serial/IWriter.h"
#include "foundation/serial/ObjectHeader.h"
#include "foundation/serial/TypeRegistry.h"

namespace {

int live = 0;

// StaticType returns a function-local static, so the descriptor exists here whatever the order of
// static initialisation.
const serial::TypeRegistration shape(TestShape::StaticType(), [] { return new TestShape(); });
const serial::TypeRegistration circle(TestCircle::StaticType(), [] { return new TestCircle(); });
const serial::TypeRegistration label(TestLabel::StaticType(), [] { return new TestLabel(); });

}  // namespace

TestShape::TestShape() { ++live; }
TestShape::TestShape(int32_t size) : size(size) { ++live; }
TestShape::~TestShape() { --live; }
int TestShape::Live() { return live; }

const serial::TypeDescriptor* TestShape::GetType() const { return StaticType(); }

const serial::TypeDescriptor* TestShape::StaticType() {
  static const serial::TypeDescriptor descriptor{"TestShape", ISerializable::StaticType()};
  return &descriptor;
}

serial::Status TestShape::Write(serial::IWriter& writer) const {
  const serial::Status status = serial::WriteHeader(*this, writer, 1);
  // The size is written even when the header failed, and that header status is still what the
  // caller gets.
  if (!writer.WriteInt32(size)) writer.OnError(serial::Status(serial::Status::kWriteFailed));
  return status;
}

serial::Status TestShape::Read(serial::IReader& reader) {
  int32_t version = -1;
  const serial::Status status = serial::ReadHeader(*this, reader, version);
  if (status.IsError()) return status;
  // Returns before the size is read, so the object keeps its old size and the rest of its data
  // stays in the stream.
  if (version > 1) return serial::Status(serial::Status::kNewerVersion);
  if (!reader.ReadInt32(size)) return serial::Status(serial::Status::kReadFailed);
  return serial::Status::Ok();
}

const serial::TypeDescriptor* TestCircle::GetType() const { return StaticType(); }

const serial::TypeDescriptor* TestCircle::StaticType() {
  // Naming the base here links the descriptors, so a circle's type leads to TestShape through
  // base.
  static const serial::TypeDescriptor descriptor{"TestCircle", TestShape::StaticType()};
  return &descriptor;
}

const serial::TypeDescriptor* TestLabel::GetType() const { return StaticType(); }

const serial::TypeDescriptor* TestLabel::StaticType() {
  static const serial::TypeDescriptor descriptor{"TestLabel", ISerializable::StaticType()};
  return &descriptor;
}

serial::Status TestLabel::Write(serial::IWriter& writer) const {
  return serial::WriteHeader(*this, writer, 1);
}

serial::Status TestLabel::Read(serial::IReader& reader) {
  int32_t version = -1;
  return serial::ReadHeader(*this, reader, version);
}
