#pragma once
// Small serialisable classes for the framework's tests: a shape, a circle derived from it and an
// unrelated label, registered under "TestShape", "TestCircle" and "TestLabel". Live objects are
// counted so that tests can see what a record read deleted or leaked.

#include <cstdint>

#include "foundation/serial/ISerializable.h"

class TestShape : public serial::ISerializable {
 public:
  TestShape();
  explicit TestShape(int32_t size);
  ~TestShape() override;

  const serial::TypeDescriptor* GetType() const override;
  serial::Status Write(serial::IWriter& writer) const override;
  serial::Status Read(serial::IReader& reader) override;

  static const serial::TypeDescriptor* StaticType();
  static int Live();

  int32_t size = 0;
};

class TestCircle : public TestShape {
 public:
  using TestShape::TestShape;
  const serial::TypeDescriptor* GetType() const override;
  static const serial::TypeDescriptor* StaticType();
};

class TestLabel : public serial::ISerializable {
 public:
  const serial::TypeDescriptor* GetType() const override;
  serial::Status Write(serial::IWriter& writer) const override;
  serial::Status Read(serial::IReader& reader) override;
  static const serial::TypeDescriptor* StaticType();
};
