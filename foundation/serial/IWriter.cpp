/*
 * Writes strings as a length followed by single units, using the writer's primitive writes, and
 * keeps the writer's table of typed handlers. The virtual string members forward to the free
 * functions, which report each failed write through OnError and return the combined result.
 */
#include "foundation/serial/IWriter.h"

#include <utility>

#include "support/text/TextConversions.h"

namespace serial {
namespace {

bool Reported(IWriter& writer, bool written) {
  if (!written) writer.OnError(Status(Status::kWriteFailed));
  return written;
}

template <class Units, class WriteUnit>
bool WriteCounted(IWriter& writer, const Units& units, WriteUnit writeUnit) {
  bool ok = Reported(writer, writer.WriteInt32(static_cast<int32_t>(units.size())));
  // The write stands left of && so that it runs even when ok is already false: a failure does not
  // stop the remaining units.
  for (const auto& unit : units) ok = Reported(writer, writeUnit(unit)) && ok;
  return ok;
}

}  // namespace

bool IWriter::WriteWString(const std::wstring& value) { return serial::WriteWString(*this, value); }

bool IWriter::WriteString(const std::string& value) { return serial::WriteString(*this, value); }

void IWriter::RegisterHandler(const std::type_info& owner, const std::type_info& value,
                              WriteHandler handler) {
  RegisterHandlerIn(handlers_, owner, value, std::move(handler));
}

const WriteHandler* IWriter::FindHandler(const std::type_info& owner,
                                         const std::type_info& value) const {
  return FindHandlerIn(handlers_, owner, value);
}

bool WriteString(IWriter& writer, const std::string& value) {
  return WriteCounted(writer, value, [&writer](char unit) { return writer.WriteChar(unit); });
}

bool WriteWString(IWriter& writer, const std::wstring& value) {
  // Conversion comes first because the length counts UTF-16 units: U+1F600 gives 2, even where one
  // wchar_t holds it.
  const std::u16string units = WideToUtf16(value);
  if (units.empty() && !value.empty()) {
    // Not representable as UTF-16 (a surrogate or a number beyond U+10FFFF): write nothing.
    writer.OnError(Status(Status::kWriteFailed));
    return false;
  }
  return WriteCounted(writer, units, [&writer](char16_t unit) { return writer.WriteWChar(unit); });
}

}  // namespace serial
