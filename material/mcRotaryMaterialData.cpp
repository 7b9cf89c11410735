/*
 * Holds the cylinder of a rotary job and moves it to and from serial records and a defaults store.
 * The flag hasData_ ties these paths together: a record carries it, loading defaults sets it, and
 * both saving defaults and equality depend on it. The lengths carry no unit of their own; the
 * owning block converts them when its unit changes.
 */
#include "material/mcRotaryMaterialData.h"

#include "foundation/defaults/utIDefaultsStore.h"
#include "foundation/serial/IReader.h"
#include "foundation/serial/IWriter.h"
#include "foundation/serial/ObjectHeader.h"
#include "material/mcMaterialLengths.h"
#include "material/mcMaterialModes.h"

namespace {

constexpr std::int32_t kVersion = 2;

const wchar_t kLengthKey[] = L"RotaryLength";
const wchar_t kDiameterKey[] = L"RotaryDiameter";
const wchar_t kOrientationKey[] = L"RotaryOrientation";

constexpr double kDefaultLength = 48.0;
constexpr double kDefaultDiameter = 8.0;

}  // namespace

const serial::TypeDescriptor* mcRotaryMaterialData::GetType() const { return StaticType(); }

const serial::TypeDescriptor* mcRotaryMaterialData::StaticType() {
  static const serial::TypeDescriptor descriptor{"mcRotaryMaterialData",
                                                 serial::ISerializable::StaticType()};
  return &descriptor;
}

serial::Status mcRotaryMaterialData::Write(serial::IWriter& writer) const {
  const serial::Status header = serial::WriteHeader(*this, writer, kVersion);
  if (header.IsError()) return header;
  const serial::Status failed(serial::Status::kWriteFailed);
  if (!writer.WriteDouble(length_)) writer.OnError(failed);
  if (!writer.WriteDouble(diameter_)) writer.OnError(failed);
  if (!writer.WriteInt32(orientation_)) writer.OnError(failed);
  if (!writer.WriteBool(hasData_)) writer.OnError(failed);
  return serial::Status::Ok();
}

serial::Status mcRotaryMaterialData::Read(serial::IReader& reader) {
  std::int32_t version = -1;
  const serial::Status header = serial::ReadHeader(*this, reader, version);
  if (header.IsError()) return header;
  if (version > kVersion) return serial::Status(serial::Status::kNewerVersion);
  const serial::Status failed(serial::Status::kReadFailed);
  // The fields are overwritten one by one, so a failure part way leaves a mixture. The block's
  // Load therefore reads into a copy and takes it over at the end.
  if (!reader.ReadDouble(length_)) reader.OnError(failed);
  if (!reader.ReadDouble(diameter_)) reader.OnError(failed);
  if (!reader.ReadInt32(orientation_)) reader.OnError(failed);
  // Records before version 2 have two further int32 values between the orientation and the flag.
  // They are read and thrown away, or the flag would be taken from their bytes.
  if (version < 2) {
    std::int32_t dropped = 0;
    for (int i = 0; i < 2; ++i) {
      if (!reader.ReadInt32(dropped)) reader.OnError(failed);
    }
  }
  if (!reader.ReadBool(hasData_)) reader.OnError(failed);
  return serial::Status::Ok();
}

// Data that is not present equals nothing, not even itself. The length tolerance scales with the
// left operand: for 48 it is 7e-7 * 49, about 0.000034.
bool mcRotaryMaterialData::operator==(const mcRotaryMaterialData& other) const {
  return hasData_ && other.hasData_ && mcApproxEqual(length_, other.length_) &&
         mcApproxEqual(diameter_, other.diameter_) && orientation_ == other.orientation_;
}

void mcRotaryMaterialData::LoadDefaults(const utIDefaultsStore& store,
                                        const std::wstring& section) {
  // Each absent key takes its own fallback, so an empty section gives a cylinder 48 long and 8
  // across, lying along X.
  length_ = store.GetDouble(section, kLengthKey, kDefaultLength);
  diameter_ = store.GetDouble(section, kDiameterKey, kDefaultDiameter);
  const int orientation = store.GetInt(section, kOrientationKey, mcRotaryOrientation::AlongX);
  orientation_ =
      orientation <= mcRotaryOrientation::AlongY ? orientation : mcRotaryOrientation::AlongX;
  // Set even if no key was found, because the fallbacks already describe a complete cylinder.
  hasData_ = true;
}

void mcRotaryMaterialData::SaveDefaults(utIDefaultsStore& store,
                                        const std::wstring& section) const {
  // Without data the keys stored earlier are left alone instead of being overwritten with
  // meaningless lengths.
  if (!hasData_) return;
  store.SetDouble(section, kLengthKey, length_);
  store.SetDouble(section, kDiameterKey, diameter_);
  store.SetInt(section, kOrientationKey, orientation_);
}
