/*
 * Stores one value in a 16-byte cell, or in a separate text, and moves it to and from an archive.
 * Each setter writes the value and then the type, and the constructors go through the setters so
 * that the two agree. The getters read the cell without checking the type, so a caller looks at
 * GetType or finds the parameter by type first. Serialize writes the type ahead of the value,
 * because the type decides how many bytes follow.
 */
#include "foundation/parameters/utParameter.h"

#include <cstring>

#include "foundation/archive/dxoCString.h"
#include "platform/archive/Archive.h"
#include "support/text/StringHelpers.h"

namespace {

// Copies the bytes out instead of casting the pointer: the cell is a byte array, with neither the
// alignment nor the type of a double.
template <typename Value>
Value ReadCell(const std::array<std::uint8_t, 16>& cell) {
  static_assert(sizeof(Value) <= 16, "the value fits into the cell");
  Value value;
  std::memcpy(&value, cell.data(), sizeof value);
  return value;
}

// Clears the cell first so that no bytes of a longer earlier value remain, such as the last four
// of a double when an int is written over it.
template <typename Value>
void WriteCell(std::array<std::uint8_t, 16>& cell, Value value) {
  cell.fill(0);
  std::memcpy(cell.data(), &value, sizeof value);
}

constexpr std::int32_t kArchiveVersion = 2;

// Registers the class during static initialisation, so that an archive can create it by name.
const platform::RuntimeClassRegistration kRegistration(utParameter::StaticRuntimeClass());

}  // namespace

utParameter::utParameter(const std::wstring& name, double value) : name_(name) { SetDouble(value); }

utParameter::utParameter(const std::wstring& name, int value) : name_(name) { SetInt(value); }

utParameter::utParameter(const std::wstring& name, bool value) : name_(name) { SetBool(value); }

utParameter::utParameter(const std::wstring& name, const wchar_t* text) : name_(name) {
  SetString(text);
}

utParameter::utParameter(const std::wstring& name, const void* value) : name_(name) {
  SetValue16(value);
}

// A bool is one byte in the cell; any byte but 0 reads as true.
bool utParameter::GetBool() const { return cell_[0] != 0; }
double utParameter::GetDouble() const { return ReadCell<double>(cell_); }
int utParameter::GetInt() const { return ReadCell<std::int32_t>(cell_); }

void utParameter::SetBool(bool value) {
  WriteCell<std::uint8_t>(cell_, value ? 1 : 0);
  type_ = kBool;
}

void utParameter::SetDouble(double value) {
  WriteCell(cell_, value);
  type_ = kDouble;
}

void utParameter::SetInt(int value) {
  WriteCell<std::int32_t>(cell_, value);
  type_ = kInt;
}

// Leaves the cell as it was, so the numeric getters still see the value from before.
void utParameter::SetString(const wchar_t* text) {
  text_ = text ? text : L"";
  type_ = kString;
}

void utParameter::SetValue16(const void* value) {
  if (value) {
    std::memcpy(cell_.data(), value, cell_.size());
  } else {
    cell_.fill(0);
  }
  type_ = kValue16;
}

std::unique_ptr<utParameter> utParameter::Clone() const {
  // Lets types 0 to 4 through. kNone (-1) and an unknown number read from an archive give null,
  // which callers must check.
  if (type_ < kDouble || type_ > kValue16) return nullptr;
  auto clone = std::make_unique<utParameter>();
  clone->name_ = name_;
  clone->type_ = type_;
  clone->cell_ = cell_;
  if (type_ == kString) clone->text_ = text_;
  return clone;
}

// CompareNoCase is true for equal names. An empty name on either side matches nothing, so a
// nameless parameter can't be found by name.
bool utParameter::Matches(const std::wstring& name, std::int32_t type) const {
  return type_ == type && !name.empty() && !name_.empty() &&
         CompareNoCase(name_.c_str(), name.c_str());
}

void utParameter::Serialize(platform::Archive& archive) {
  if (archive.IsStoring()) {
    archive << kArchiveVersion << name_ << type_;
    switch (type_) {
      case kDouble:
        archive << GetDouble();
        break;
      case kInt:
        archive << static_cast<std::int32_t>(GetInt());
        break;
      case kBool:
        archive << GetBool();
        break;
      case kString:
        archive << text_;
        break;
      case kValue16:
        archive.Write(cell_.data(), cell_.size());
        break;
      default:
        break;
    }
    return;
  }

  std::int32_t version = 0;
  archive >> version;
  if (version > kArchiveVersion) throw dxoCString(L"utParameter::Serialize - wrong version");
  std::int32_t type = kNone;
  archive >> name_ >> type;
  // Set here because the string case and the default case call no setter. An unknown type keeps
  // its number but gets no value.
  type_ = type;
  switch (type) {
    case kDouble: {
      double value = 0;
      archive >> value;
      SetDouble(value);
      break;
    }
    case kInt: {
      std::int32_t value = 0;
      archive >> value;
      SetInt(value);
      break;
    }
    case kBool: {
      bool value = false;
      archive >> value;
      SetBool(value);
      break;
    }
    case kString:
      archive >> text_;
      break;
    case kValue16: {
      // Read into a local array first, so a short read throws before the cell is changed; the name
      // and type are already the new ones by then.
      std::array<std::uint8_t, 16> value{};
      if (archive.Read(value.data(), value.size()) != value.size()) {
        throw platform::ArchiveException(platform::ArchiveException::Cause::EndOfFile,
                                         archive.GetFileName());
      }
      SetValue16(value.data());
      break;
    }
    default:
      break;
  }
}

// The static local is built on the first call, so the registration above can use it whatever the
// order of static initialisation between source files.
const platform::RuntimeClass* utParameter::StaticRuntimeClass() {
  static const platform::RuntimeClass runtimeClass("utParameter", 1,
                                                   platform::ArchiveObject::StaticRuntimeClass(),
                                                   &platform::NewArchiveObject<utParameter>);
  return &runtimeClass;
}
