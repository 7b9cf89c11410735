#pragma once
// Small archive classes for the archive tests: a creatable point, an abstract shape with a
// creatable circle, and a class whose loading fails after it has read its data.

#include <cstdint>

#include "platform/archive/Archive.h"
#include "platform/archive/ArchiveObject.h"

class TestPoint : public platform::ArchiveObject {
 public:
  TestPoint() = default;
  TestPoint(int32_t x_, int32_t y_) : x(x_), y(y_) {}
  const platform::RuntimeClass* GetRuntimeClass() const override { return StaticRuntimeClass(); }
  void Serialize(platform::Archive& archive) override;
  static const platform::RuntimeClass* StaticRuntimeClass();

  int32_t x = 0;
  int32_t y = 0;
};

class TestShape : public platform::ArchiveObject {
 public:
  const platform::RuntimeClass* GetRuntimeClass() const override { return StaticRuntimeClass(); }
  static const platform::RuntimeClass* StaticRuntimeClass();
};

class TestCircle : public TestShape {
 public:
  const platform::RuntimeClass* GetRuntimeClass() const override { return StaticRuntimeClass(); }
  // The radius, then the circle's centre as an object, which may be shared.
  void Serialize(platform::Archive& archive) override;
  static const platform::RuntimeClass* StaticRuntimeClass();

  double radius = 0;
  TestPoint* centre = nullptr;  // not owned
};

class TestFailingLoad : public platform::ArchiveObject {
 public:
  const platform::RuntimeClass* GetRuntimeClass() const override { return StaticRuntimeClass(); }
  // Stores a point; loading reads the point, then throws.
  void Serialize(platform::Archive& archive) override;
  static const platform::RuntimeClass* StaticRuntimeClass();

  TestPoint* point = nullptr;
};
