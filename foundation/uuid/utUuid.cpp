/*
 * Keeps a UUID as 16 raw bytes and leaves random generation, formatting and parsing to Boost.Uuid,
 * copying the bytes into or out of a Boost value for each operation. The serial form is a header
 * with a version number followed by the same text that ToString gives, so Read goes through
 * FromString. A static registration links the type's descriptor to Create.
 */
#include "foundation/uuid/utUuid.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "foundation/serial/IReader.h"
#include "foundation/serial/IWriter.h"
#include "foundation/serial/ObjectHeader.h"
#include "foundation/serial/TypeRegistry.h"
#include "support/text/StringHelpers.h"

namespace {

// Goes into the header of every record written; Read refuses a higher number and accepts lower
// ones.
constexpr int32_t kVersion = 1;

using Bytes = std::array<uint8_t, 16>;

boost::uuids::uuid ToBoost(const Bytes& bytes) {
  boost::uuids::uuid value;
  std::memcpy(value.data, bytes.data(), bytes.size());
  return value;
}

Bytes FromBoost(const boost::uuids::uuid& value) {
  Bytes bytes;
  std::memcpy(bytes.data(), value.data, bytes.size());
  return bytes;
}

// Runs during static initialisation. The descriptor is a function-local static, so it is ready
// whichever source file is initialised first.
const serial::TypeRegistration registration(utUuid::StaticType(), &utUuid::Create);

}  // namespace

utUuid::utUuid() = default;

// The result can be dropped: a failed parse leaves value_ at its zero initialiser, which is the
// nil identifier.
utUuid::utUuid(const std::string& text) { FromString(text); }

utUuid::utUuid(CreationTag) {
  // The system generator; the version and variant bits are set by the generator (RFC 4122).
  value_ = FromBoost(boost::uuids::random_generator()());
}

const serial::TypeDescriptor* utUuid::GetType() const { return StaticType(); }

const serial::TypeDescriptor* utUuid::StaticType() {
  static const serial::TypeDescriptor descriptor{"utUuid", serial::ISerializable::StaticType()};
  return &descriptor;
}

serial::ISerializable* utUuid::Create() { return new utUuid(); }

bool utUuid::IsNil() const {
  return std::all_of(value_.begin(), value_.end(), [](uint8_t byte) { return byte == 0; });
}

void utUuid::Clear() { value_.fill(0); }

std::string utUuid::ToString() const { return boost::uuids::to_string(ToBoost(value_)); }

bool utUuid::FromString(const std::string& text) {
  try {
    // The parser throws before the assignment takes place, which is what keeps the old value on
    // failure.
    value_ = FromBoost(boost::uuids::string_generator()(text));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// For 00112233-4455-6677-8899-aabbccddeeff, index 1 gives "4455" and index 5 an empty string.
std::string utUuid::GetGroup(unsigned index) const {
  const std::vector<std::string> groups = SplitString(ToString(), "-");
  return index < groups.size() ? groups[index] : std::string();
}

serial::Status utUuid::Write(serial::IWriter& writer) const {
  const serial::Status status = serial::WriteHeader(*this, writer, kVersion);
  if (!writer.WriteString(ToString())) writer.OnError(serial::Status(serial::Status::kWriteFailed));
  return status;
}

serial::Status utUuid::Read(serial::IReader& reader) {
  int32_t version = -1;
  const serial::Status header = serial::ReadHeader(*this, reader, version);
  if (header.IsError()) return header;
  // Checked before the text is read, because a newer version may lay out its contents differently.
  if (version > kVersion) return serial::Status(serial::Status::kNewerVersion);
  std::string text;
  if (!reader.ReadString(text)) {
    reader.OnError(serial::Status(serial::Status::kReadFailed));
    return serial::Status(serial::Status::kReadFailed);
  }
  // Text that does not parse is a damaged record, not a nil identifier.
  if (!FromString(text)) return serial::Status(serial::Status::kReadFailed);
  return serial::Status::Ok();
}
