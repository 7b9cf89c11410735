/*
 * Reads strings as a stored length followed by single units, using the reader's primitive reads,
 * and keeps the reader's table of typed handlers. The virtual string members forward to the free
 * functions of the same name, which share one counted loop. Wide text is gathered as UTF-16 units
 * and converted only once all of them have arrived.
 */
#include "foundation/serial/IReader.h"

#include <algorithm>
#include <utility>

#include "support/text/TextConversions.h"

namespace serial {
namespace {

// Beyond this many units a string grows with its data instead of being reserved up front.
constexpr int32_t kReserveLimit = 4096;

// Units read before a failure stay in the target, so callers must go by the result: ReadString
// then leaves partial text, while ReadWString leaves its value empty.
template <class Units, class ReadUnit>
bool ReadCounted(IReader& reader, Units& units, ReadUnit readUnit) {
  units.clear();
  int32_t length = 0;
  if (!reader.ReadInt32(length)) {
    reader.OnError(Status(Status::kReadFailed));
    return false;
  }
  if (length <= 0) return true;
  units.reserve(static_cast<size_t>(std::min(length, kReserveLimit)));
  for (int32_t i = 0; i < length; ++i) {
    typename Units::value_type unit{};
    if (!readUnit(unit)) {
      reader.OnError(Status(Status::kReadFailed));
      return false;
    }
    units.push_back(unit);
  }
  return true;
}

}  // namespace

// The qualifier is needed, since the bare name would find the one-argument member.
bool IReader::ReadWString(std::wstring& value) { return serial::ReadWString(*this, value); }

bool IReader::ReadString(std::string& value) { return serial::ReadString(*this, value); }

void IReader::RegisterHandler(const std::type_info& owner, const std::type_info& value,
                              ReadHandler handler) {
  RegisterHandlerIn(handlers_, owner, value, std::move(handler));
}

const ReadHandler* IReader::FindHandler(const std::type_info& owner,
                                        const std::type_info& value) const {
  return FindHandlerIn(handlers_, owner, value);
}

bool ReadString(IReader& reader, std::string& value) {
  return ReadCounted(reader, value, [&reader](char& unit) { return reader.ReadChar(unit); });
}

bool ReadWString(IReader& reader, std::wstring& value) {
  value.clear();
  std::u16string units;
  if (!ReadCounted(reader, units, [&reader](char16_t& unit) { return reader.ReadWChar(unit); })) {
    return false;
  }
  value = Utf16ToWide(units);
  // An empty result from units that are not empty is how a failed conversion shows; a stored
  // length of 0 leaves both empty and succeeds.
  if (value.empty() && !units.empty()) {
    reader.OnError(Status(Status::kReadFailed));
    return false;
  }
  return true;
}

}  // namespace serial
