#pragma once
// An owned, ordered list of named, typed parameters (see utParameter) with its text forms: one
// entry per parameter ("b|Flag=true"), the application-profile form and machine-directive files.
//
// Lookups go by name, without regard to (ASCII) case, and by type, so one name may carry values
// of different types side by side. Empty names are refused: no lookup finds them and no setter
// makes them. The narrow interface takes UTF-8 names and hides names that begin with "__".
//
// Pointers that the getters return point into a parameter of the list and stay valid while that
// parameter stays in the list and keeps its value. A list belongs to one thread at a time.
//
// Archive form (class "utParameterList", schema 1): int32 version 1, int32 count, then each
// parameter as an archive object. Loading adds to what the list holds: a loaded parameter that
// matches one present is dropped, the present one stays. A later version throws dxoCString;
// archive failures throw the archive's exceptions.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "foundation/parameters/utParameter.h"
#include "platform/archive/ArchiveObject.h"

class utParameterList : public platform::ArchiveObject {
 private:
  using Parameters = std::list<std::unique_ptr<utParameter>>;

 public:
  // A place in the list; null (false) past the end and when nothing was found. It stays valid
  // until its parameter leaves the list.
  class Position {
   public:
    Position() = default;
    Position(std::nullptr_t) {}  // NOLINT: null converts to the null position
    explicit operator bool() const { return valid_; }
    friend bool operator==(const Position& a, const Position& b) {
      return a.valid_ == b.valid_ && (!a.valid_ || a.place_ == b.place_);
    }
    friend bool operator!=(const Position& a, const Position& b) { return !(a == b); }

   private:
    friend class utParameterList;
    explicit Position(Parameters::const_iterator place) : place_(place), valid_(true) {}

    Parameters::const_iterator place_;
    bool valid_ = false;
  };

  utParameterList() = default;
  // Clones every parameter of other (null: none) in order.
  explicit utParameterList(const utParameterList* other);
  utParameterList(const utParameterList&) = delete;
  utParameterList& operator=(const utParameterList&) = delete;

  // Empties the list, then clones every parameter of other in order; assigning a list to
  // itself changes nothing.
  void Assign(const utParameterList* other);
  // Appends clones of other's parameters in order. Unless includePrivate is set, names that
  // begin with "_" are left out. A parameter that matches one here is skipped, or, with
  // replaceExisting, replaces it (and so moves to the end).
  void CopyFrom(const utParameterList* other, bool replaceExisting, bool includePrivate);

  int GetCount() const { return static_cast<int>(parameters_.size()); }
  Position GetHeadPosition() const;
  // The parameter at position; moves position to the next one (null after the last).
  utParameter* GetNext(Position& position) const;
  utParameter* GetAt(Position position) const;

  // The first parameter of that name and type.
  Position FindParameter(const wchar_t* name, std::int32_t type) const;
  bool Contains(const wchar_t* name, std::int32_t type) const;
  // Removes and deletes the first match; false when there is none.
  bool Remove(const wchar_t* name, std::int32_t type);
  void RemoveAll();

  // The value of the match; without one the default, after adding a parameter with the default
  // when addIfMissing is set. A null text default is an empty text; for the text and the 16-byte
  // value the default given is returned.
  bool GetBool(const wchar_t* name, bool defaultValue, bool addIfMissing);
  int GetInt(const wchar_t* name, int defaultValue, bool addIfMissing);
  double GetDouble(const wchar_t* name, double defaultValue, bool addIfMissing);
  const wchar_t* GetString(const wchar_t* name, const wchar_t* defaultValue, bool addIfMissing);
  const void* GetValue16(const wchar_t* name, const void* defaultValue, bool addIfMissing);

  // Set the value of the match, or append a parameter. A null or empty name does nothing.
  void SetBool(const wchar_t* name, bool value);
  void SetInt(const wchar_t* name, int value);
  void SetDouble(const wchar_t* name, double value);
  void SetString(const wchar_t* name, const wchar_t* value);
  void SetValue16(const wchar_t* name, const void* value);

  // The narrow interface. A null name, a name that is not UTF-8 and a name of two or more
  // characters that begins with "__" are refused: getters give the default, setters do nothing,
  // Contains and Remove answer false.
  bool Contains(const char* name, std::int32_t type) const;
  bool Remove(const char* name, std::int32_t type);
  // Adds the default when the name is missing.
  bool GetBool(const char* name, bool defaultValue);
  // These two never add.
  int GetInt(const char* name, int defaultValue) const;
  double GetDouble(const char* name, double defaultValue) const;
  // The text as UTF-8; never adds. A null default is an empty text.
  std::string GetString(const char* name, const char* defaultValue) const;
  void SetBool(const char* name, bool value);
  void SetInt(const char* name, int value);
  void SetDouble(const char* name, double value);
  // value is UTF-8.
  void SetString(const char* name, const char* value);

  // Splits one text entry "<letter>|<name>=<value>": at least 4 characters with "|" second; the
  // name ends at the first "="; name and value are trimmed of white space. False when malformed.
  static bool ParseEntry(const std::wstring& entry, wchar_t& letter, std::wstring& name,
                         std::wstring& value);
  // Each gives a new parameter, or null when the entry is malformed, carries another letter
  // (either case), has an empty name or an unacceptable value:
  //   b: "true" or "1", "false" or "0", without regard to case;
  //   i: a whole 32-bit integer;  d: a whole number ('.' as the point);
  //   s: any text; when it is 2 or more characters and both begins and ends with '"', those two
  //      quotes go.
  static std::unique_ptr<utParameter> ParseBoolEntry(const std::wstring& entry);
  static std::unique_ptr<utParameter> ParseIntEntry(const std::wstring& entry);
  static std::unique_ptr<utParameter> ParseDoubleEntry(const std::wstring& entry);
  static std::unique_ptr<utParameter> ParseStringEntry(const std::wstring& entry);
  // The application profile's section: the integer <prefix>Count, then the text entries
  // <prefix>0, <prefix>1, ... in list order ("d|Feed=2.5", "s|Name=\"text\""; doubles so that
  // they read back exactly). A parameter without a text form (a 16-byte value) writes nothing at
  // its index and removes what an earlier save left there. Nothing happens when section or
  // prefix is null or empty, or without an application profile.
  void SaveToStrings(const wchar_t* section, const wchar_t* prefix) const;
  // Reads what SaveToStrings wrote, setting each value into the list (replacing the value of a
  // match, else appending). Missing and bad entries are skipped.
  void LoadFromStrings(const wchar_t* section, const wchar_t* prefix);

  // Reads a machine-directive file: one entry per line (see the parsers above), each appended as
  // it comes, so a name given twice is held twice. White space at both ends and every tab, CR
  // and LF go; empty lines and lines that begin with ";" are skipped. A line holds at most 1021
  // characters before its line end. The first line that is longer, is not UTF-8 or holds no
  // acceptable b, d, i or s entry ends the reading: "Invalid machine directive on line <n> of
  // file\n<path>" is logged at ERROR and the answer is false; what was appended stays. False
  // without a message for a null or empty path and a file that cannot be read.
  bool ParseMachineDirectives(const wchar_t* path);

  const platform::RuntimeClass* GetRuntimeClass() const override { return StaticRuntimeClass(); }
  void Serialize(platform::Archive& archive) override;
  static const platform::RuntimeClass* StaticRuntimeClass();

 private:
  Parameters::iterator Find(const std::wstring& name, std::int32_t type);
  Parameters::const_iterator Find(const std::wstring& name, std::int32_t type) const;
  void Append(std::unique_ptr<utParameter> parameter);
  // Sets the parsed value into the list as the typed setter of its type does.
  void Put(const utParameter& parsed);
  template <typename Value, typename Read>
  Value GetOrAdd(const wchar_t* name, std::int32_t type, Value defaultValue, bool addIfMissing,
                 Read read);
  template <typename Value, typename Setter>
  void Set(const wchar_t* name, std::int32_t type, Value value, Setter setter);

  Parameters parameters_;
};
