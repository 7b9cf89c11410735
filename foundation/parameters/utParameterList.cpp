/*
 * Keeps an ordered list of named, typed parameters that it owns, and finds them by name without
 * case plus type. The wide interface does the work: its getters go through GetOrAdd and its
 * setters through Set, and both rely on Find and Append. The narrow interface turns UTF-8 names
 * into wide ones with NarrowName and then calls the wide methods or Find. A refused name becomes
 * an empty one, which Find doesn't match and which the getters and setters don't add, so no
 * separate error path is needed. Copying, merging and loading add parameters through Append as
 * well.
 */
#include "foundation/parameters/utParameterList.h"

#include <algorithm>

#include "foundation/archive/dxoCString.h"
#include "platform/archive/Archive.h"
#include "support/text/StringHelpers.h"
#include "support/text/TextConversions.h"

namespace {

// Building a std::wstring from a null pointer is undefined, so null becomes an empty name.
std::wstring WideName(const wchar_t* name) { return name ? name : L""; }

// The wide form of a narrow name; empty (so refused) for a null name, a hidden one ("__...")
// and one that is not UTF-8.
std::wstring NarrowName(const char* name) {
  // The second character is read only when the first is an underscore, so an empty name is not
  // read past its terminator. "_y" passes, "__x" does not.
  if (!name || (name[0] == '_' && name[1] == '_')) return {};
  return Utf8ToWide(name);
}

constexpr std::int32_t kArchiveVersion = 1;

const platform::RuntimeClassRegistration kRegistration(utParameterList::StaticRuntimeClass());

}  // namespace

utParameterList::utParameterList(const utParameterList* other) { Assign(other); }

void utParameterList::Assign(const utParameterList* other) {
  // Must come before RemoveAll, which would otherwise destroy the source as well.
  if (other == this) return;
  RemoveAll();
  if (!other) return;
  for (const auto& parameter : other->parameters_) {
    // Clone gives null for a parameter without one of the five types, so the copy can be shorter
    // than the source.
    if (auto clone = parameter->Clone()) Append(std::move(clone));
  }
}

// Merges by name and type: an int Feed leaves a double Feed alone. A replaced parameter is erased
// and its clone appended, so it moves to the end and takes the spelling of the source.
void utParameterList::CopyFrom(const utParameterList* other, bool replaceExisting,
                               bool includePrivate) {
  if (!other || other == this) return;
  for (const auto& parameter : other->parameters_) {
    const std::wstring& name = parameter->GetName();
    // One leading underscore is enough to be private here, while the narrow interface hides names
    // from two underscores on.
    if (!includePrivate && !name.empty() && name[0] == L'_') continue;
    const auto existing = Find(name, parameter->GetType());
    if (existing != parameters_.end()) {
      if (!replaceExisting) continue;
      parameters_.erase(existing);
    }
    if (auto clone = parameter->Clone()) Append(std::move(clone));
  }
}

// The empty position stands for the end, so an empty list has no head and a loop over it doesn't
// start.
utParameterList::Position utParameterList::GetHeadPosition() const {
  return parameters_.empty() ? Position() : Position(parameters_.cbegin());
}

// Returns the parameter at the position and moves the caller's position one on. The pointer still
// belongs to the list and must not be deleted.
utParameter* utParameterList::GetNext(Position& position) const {
  if (!position) return nullptr;
  auto place = position.place_;
  utParameter* const parameter = place->get();
  ++place;
  // The end iterator is turned into an empty position, which is what a loop tests for and what
  // keeps the end from being dereferenced on the next call.
  position = place == parameters_.cend() ? Position() : Position(place);
  return parameter;
}

utParameter* utParameterList::GetAt(Position position) const {
  return position ? position.place_->get() : nullptr;
}

utParameterList::Position utParameterList::FindParameter(const wchar_t* name,
                                                         std::int32_t type) const {
  const auto place = Find(WideName(name), type);
  return place == parameters_.cend() ? Position() : Position(place);
}

bool utParameterList::Contains(const wchar_t* name, std::int32_t type) const {
  return Find(WideName(name), type) != parameters_.cend();
}

bool utParameterList::Remove(const wchar_t* name, std::int32_t type) {
  const auto place = Find(WideName(name), type);
  if (place == parameters_.end()) return false;
  parameters_.erase(place);
  return true;
}

void utParameterList::RemoveAll() { parameters_.clear(); }

// Shared body of the wide getters. The static type of defaultValue selects the utParameter
// constructor, so it has to fit the type argument: a bool builds a kBool parameter, a const
// wchar_t* a kString one.
template <typename Value, typename Read>
Value utParameterList::GetOrAdd(const wchar_t* name, std::int32_t type, Value defaultValue,
                                bool addIfMissing, Read read) {
  const std::wstring key = WideName(name);
  const auto place = Find(key, type);
  // For texts and 16-byte values this is a pointer into the stored parameter, so it is good only
  // until that parameter is changed or removed.
  if (place != parameters_.end()) return read(**place);
  if (addIfMissing && !key.empty()) Append(std::make_unique<utParameter>(key, defaultValue));
  // Returned even when a parameter was just added, so a pointer result is then the caller's own
  // and not the stored copy.
  return defaultValue;
}

// Shared body of the wide setters. A match takes the new value in place and keeps its position and
// spelling; otherwise a new parameter goes to the end. With Feed = 5 stored, setting FEED to 6
// leaves one parameter, Feed = 6.
template <typename Value, typename Setter>
void utParameterList::Set(const wchar_t* name, std::int32_t type, Value value, Setter setter) {
  // A null or empty name is dropped silently; the caller gets no sign that nothing was stored.
  if (!HasText(name)) return;
  const auto place = Find(name, type);
  if (place != parameters_.end()) {
    ((**place).*setter)(value);
  } else {
    Append(std::make_unique<utParameter>(name, value));
  }
}

bool utParameterList::GetBool(const wchar_t* name, bool defaultValue, bool addIfMissing) {
  return GetOrAdd(name, utParameter::kBool, defaultValue, addIfMissing,
                  [](const utParameter& match) { return match.GetBool(); });
}

int utParameterList::GetInt(const wchar_t* name, int defaultValue, bool addIfMissing) {
  return GetOrAdd(name, utParameter::kInt, defaultValue, addIfMissing,
                  [](const utParameter& match) { return match.GetInt(); });
}

double utParameterList::GetDouble(const wchar_t* name, double defaultValue, bool addIfMissing) {
  return GetOrAdd(name, utParameter::kDouble, defaultValue, addIfMissing,
                  [](const utParameter& match) { return match.GetDouble(); });
}

const wchar_t* utParameterList::GetString(const wchar_t* name, const wchar_t* defaultValue,
                                          bool addIfMissing) {
  // Null is replaced before the call, so the getter returns an empty text instead of a null
  // pointer, and an added parameter is empty too.
  return GetOrAdd(name, utParameter::kString, defaultValue ? defaultValue : L"", addIfMissing,
                  [](const utParameter& match) { return match.GetString().c_str(); });
}

const void* utParameterList::GetValue16(const wchar_t* name, const void* defaultValue,
                                        bool addIfMissing) {
  return GetOrAdd(name, utParameter::kValue16, defaultValue, addIfMissing,
                  [](const utParameter& match) { return match.GetValue16(); });
}

void utParameterList::SetBool(const wchar_t* name, bool value) {
  Set(name, utParameter::kBool, value, &utParameter::SetBool);
}

void utParameterList::SetInt(const wchar_t* name, int value) {
  Set(name, utParameter::kInt, value, &utParameter::SetInt);
}

void utParameterList::SetDouble(const wchar_t* name, double value) {
  Set(name, utParameter::kDouble, value, &utParameter::SetDouble);
}

void utParameterList::SetString(const wchar_t* name, const wchar_t* value) {
  Set(name, utParameter::kString, value, &utParameter::SetString);
}

void utParameterList::SetValue16(const wchar_t* name, const void* value) {
  Set(name, utParameter::kValue16, value, &utParameter::SetValue16);
}

// A hidden or invalid name arrives as an empty one, so the answer is false even when the wide
// interface would find the parameter.
bool utParameterList::Contains(const char* name, std::int32_t type) const {
  return Contains(NarrowName(name).c_str(), type);
}

bool utParameterList::Remove(const char* name, std::int32_t type) {
  return Remove(NarrowName(name).c_str(), type);
}

bool utParameterList::GetBool(const char* name, bool defaultValue) {
  // The one narrow getter that adds a missing parameter, which is why it isn't const. A hidden
  // name is empty by now, so GetOrAdd adds nothing for it.
  return GetBool(NarrowName(name).c_str(), defaultValue, true);
}

// Uses Find directly because the wide getter may add and so is not const.
int utParameterList::GetInt(const char* name, int defaultValue) const {
  const auto place = Find(NarrowName(name), utParameter::kInt);
  return place == parameters_.cend() ? defaultValue : (*place)->GetInt();
}

double utParameterList::GetDouble(const char* name, double defaultValue) const {
  const auto place = Find(NarrowName(name), utParameter::kDouble);
  return place == parameters_.cend() ? defaultValue : (*place)->GetDouble();
}

// Returns the text by value, since the UTF-8 form is made for this call and there is no stored
// string to point to.
std::string utParameterList::GetString(const char* name, const char* defaultValue) const {
  const auto place = Find(NarrowName(name), utParameter::kString);
  if (place == parameters_.cend()) return defaultValue ? defaultValue : "";
  return WideToUtf8((*place)->GetString());
}

void utParameterList::SetBool(const char* name, bool value) {
  SetBool(NarrowName(name).c_str(), value);
}

void utParameterList::SetInt(const char* name, int value) {
  SetInt(NarrowName(name).c_str(), value);
}

void utParameterList::SetDouble(const char* name, double value) {
  SetDouble(NarrowName(name).c_str(), value);
}

void utParameterList::SetString(const char* name, const char* value) {
  // Both temporary strings live until the call has returned, and the parameter keeps its own copy
  // of the text, so no pointer outlasts them.
  SetString(NarrowName(name).c_str(), Utf8ToWide(value ? value : "").c_str());
}

void utParameterList::Serialize(platform::Archive& archive) {
  if (archive.IsStoring()) {
    // The count goes in front of the objects because the loading loop needs it before it reads the
    // first one.
    archive << kArchiveVersion << static_cast<std::int32_t>(GetCount());
    for (const auto& parameter : parameters_) archive.WriteObject(parameter.get());
    return;
  }

  std::int32_t version = 0;
  std::int32_t count = 0;
  archive >> version;
  // Thrown before the count is read, so the list is unchanged when the data is of a later version.
  if (version > kArchiveVersion) throw dxoCString(L"utParameterList::Serialize - wrong version");
  archive >> count;
  // A stored count is only a claim: each object takes bytes, so the data ends the loop.
  for (std::int32_t index = 0; index < count; ++index) {
    // Owned from the moment it is read, so a parameter that is not appended is freed at the end of
    // the pass.
    std::unique_ptr<utParameter> parameter(archive.ReadOwnedObjectAs<utParameter>());
    // The first parameter of a name and type wins. The list is not cleared before loading, so
    // parameters already in it also win over loaded ones: with Feed = 5 present, a stored int feed
    // = 7 is dropped.
    if (parameter && Find(parameter->GetName(), parameter->GetType()) == parameters_.end()) {
      Append(std::move(parameter));
    }
  }
}

const platform::RuntimeClass* utParameterList::StaticRuntimeClass() {
  static const platform::RuntimeClass runtimeClass("utParameterList", 1,
                                                   platform::ArchiveObject::StaticRuntimeClass(),
                                                   &platform::NewArchiveObject<utParameterList>);
  return &runtimeClass;
}

// A linear search that gives the first match in list order, or end(). This form lets Remove,
// CopyFrom and the setters erase or change what it finds.
utParameterList::Parameters::iterator utParameterList::Find(const std::wstring& name,
                                                            std::int32_t type) {
  return std::find_if(parameters_.begin(), parameters_.end(),
                      [&](const auto& parameter) { return parameter->Matches(name, type); });
}

// Same search for the const methods; the two must keep the same matching rule, or Contains and
// Remove could disagree.
utParameterList::Parameters::const_iterator utParameterList::Find(const std::wstring& name,
                                                                  std::int32_t type) const {
  return std::find_if(parameters_.cbegin(), parameters_.cend(),
                      [&](const auto& parameter) { return parameter->Matches(name, type); });
}

// Takes ownership and checks nothing: a caller has to rule out null, and a duplicate where one is
// possible, beforehand.
void utParameterList::Append(std::unique_ptr<utParameter> parameter) {
  parameters_.push_back(std::move(parameter));
}
