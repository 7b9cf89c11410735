// The text forms of a parameter list: entries, the application-profile form and directive files.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "foundation/applog/utLogger.h"
#include "foundation/defaults/utCodePage.h"
#include "foundation/parameters/utParameterList.h"
#include "platform/registry/ApplicationProfile.h"
#include "support/path/FilePath.h"
#include "support/text/NumberText.h"
#include "support/text/StringHelpers.h"
#include "support/text/TextConversions.h"

namespace {

// Splits the entry and makes the parameter from name and value when the letter is the wanted
// one and the name is not empty.
template <typename Make>
std::unique_ptr<utParameter> ParseTyped(const std::wstring& entry, wchar_t wanted, Make make) {
  wchar_t letter = 0;
  std::wstring name, value;
  if (!utParameterList::ParseEntry(entry, letter, name, value) || AsciiLower(letter) != wanted ||
      name.empty()) {
    return nullptr;
  }
  return make(name, value);
}

// The parser of the entry's letter; null for an unknown letter or a rejected entry.
std::unique_ptr<utParameter> ParseByLetter(const std::wstring& entry) {
  switch (entry.empty() ? 0 : AsciiLower(entry[0])) {
    case L'b':
      return utParameterList::ParseBoolEntry(entry);
    case L'd':
      return utParameterList::ParseDoubleEntry(entry);
    case L'i':
      return utParameterList::ParseIntEntry(entry);
    case L's':
      return utParameterList::ParseStringEntry(entry);
    default:
      return nullptr;
  }
}

// The entry of a parameter; false for one without a text form.
bool FormatEntry(const utParameter& parameter, std::wstring& entry) {
  const std::wstring& name = parameter.GetName();
  if (name.empty()) return false;
  switch (parameter.GetType()) {
    case utParameter::kDouble:
      entry = L"d|" + name + L"=" + Utf8ToWide(FormatRoundTrip(parameter.GetDouble()));
      return true;
    case utParameter::kInt:
      entry = L"i|" + name + L"=" + std::to_wstring(parameter.GetInt());
      return true;
    case utParameter::kBool:
      entry = L"b|" + name + L"=" + (parameter.GetBool() ? L"true" : L"false");
      return true;
    case utParameter::kString:
      entry = L"s|" + name + L"=\"" + parameter.GetString() + L"\"";
      return true;
    default:
      return false;
  }
}

// The indexes below count of the entries named stem + index ("P0", "P12": as the profile form
// writes them, without leading zeros), ascending.
std::vector<int> StoredIndexes(const std::vector<std::wstring>& names, const std::wstring& stem, int count) {
  std::vector<int> indexes;
  for (const std::wstring& name : names) {
    if (name.size() <= stem.size() || !CompareNoCase(name.substr(0, stem.size()).c_str(), stem.c_str())) continue;
    const std::wstring digits = name.substr(stem.size());
    int index = -1;
    if (ParseNumber(WideToUtf8(digits), index) && index >= 0 && index < count && std::to_wstring(index) == digits) {
      indexes.push_back(index);
    }
  }
  std::sort(indexes.begin(), indexes.end());
  indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
  return indexes;
}

// A directive line with its line feed.
constexpr std::size_t kMaxDirectiveLine = 1022;

enum class LineRead { kLine, kTooLong, kEnd, kFailed };

// The next line of the file without its line feed. Reading stops soon after the limit, so an
// over-long line is never split into lines of its own.
LineRead ReadDirectiveLine(std::FILE* file, std::string& line) {
  line.clear();
  for (int c = std::getc(file); c != EOF; c = std::getc(file)) {
    if (c == '\n') break;
    line.push_back(static_cast<char>(c));
    // One more for a CR before the line feed.
    if (line.size() > kMaxDirectiveLine + 1) return LineRead::kTooLong;
  }
  if (std::ferror(file)) return LineRead::kFailed;
  const bool lineFeed = !std::feof(file);
  if (!lineFeed && line.empty()) return LineRead::kEnd;
  const std::size_t length = line.size() - (!line.empty() && line.back() == '\r' ? 1 : 0);
  return length + (lineFeed ? 1 : 0) > kMaxDirectiveLine ? LineRead::kTooLong : LineRead::kLine;
}

// The directive of a line: the text, trimmed, without tabs, CRs and LFs. False for a line that
// is not UTF-8.
bool DirectiveText(const std::string& line, std::wstring& text) {
  const wchar_t* const converted = utChar_LPCTSTR(line.c_str());
  text = converted ? converted : L"";
  if (text.empty() && !line.empty()) return false;
  Trim(text);
  text.erase(std::remove_if(text.begin(), text.end(),
                            [](wchar_t c) { return c == L'\n' || c == L'\r' || c == L'\t'; }),
             text.end());
  return true;
}

}  // namespace

bool utParameterList::ParseEntry(const std::wstring& entry, wchar_t& letter, std::wstring& name,
                                 std::wstring& value) {
  if (entry.size() < 4 || entry[1] != L'|') return false;
  const std::size_t equals = entry.find(L'=', 2);
  if (equals == std::wstring::npos) return false;
  letter = entry[0];
  name = entry.substr(2, equals - 2);
  value = entry.substr(equals + 1);
  Trim(name);
  Trim(value);
  return true;
}

std::unique_ptr<utParameter> utParameterList::ParseBoolEntry(const std::wstring& entry) {
  return ParseTyped(entry, L'b', [](const std::wstring& name, const std::wstring& value) {
    const bool isTrue = CompareNoCase(value.c_str(), L"true") || value == L"1";
    const bool isFalse = CompareNoCase(value.c_str(), L"false") || value == L"0";
    return isTrue || isFalse ? std::make_unique<utParameter>(name, isTrue) : nullptr;
  });
}

std::unique_ptr<utParameter> utParameterList::ParseIntEntry(const std::wstring& entry) {
  return ParseTyped(entry, L'i', [](const std::wstring& name, const std::wstring& value) {
    int number = 0;
    return ParseNumber(WideToUtf8(value), number) ? std::make_unique<utParameter>(name, number)
                                                  : nullptr;
  });
}

std::unique_ptr<utParameter> utParameterList::ParseDoubleEntry(const std::wstring& entry) {
  return ParseTyped(entry, L'd', [](const std::wstring& name, const std::wstring& value) {
    double number = 0;
    return ParseNumber(WideToUtf8(value), number) ? std::make_unique<utParameter>(name, number)
                                                  : nullptr;
  });
}

std::unique_ptr<utParameter> utParameterList::ParseStringEntry(const std::wstring& entry) {
  return ParseTyped(entry, L's', [](const std::wstring& name, std::wstring value) {
    if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"') {
      value = value.substr(1, value.size() - 2);
    }
    return std::make_unique<utParameter>(name, value.c_str());
  });
}

void utParameterList::Put(const utParameter& parsed) {
  const wchar_t* const name = parsed.GetName().c_str();
  switch (parsed.GetType()) {
    case utParameter::kDouble:
      SetDouble(name, parsed.GetDouble());
      break;
    case utParameter::kInt:
      SetInt(name, parsed.GetInt());
      break;
    case utParameter::kBool:
      SetBool(name, parsed.GetBool());
      break;
    case utParameter::kString:
      SetString(name, parsed.GetString().c_str());
      break;
    default:
      break;
  }
}

void utParameterList::SaveToStrings(const wchar_t* section, const wchar_t* prefix) const {
  const auto profile = platform::GetApplicationProfile();
  if (!HasText(section) || !HasText(prefix) || !profile) return;
  const std::wstring stem = prefix;
  profile->WriteProfileInt(section, stem + L"Count", GetCount());
  int index = 0;
  for (const auto& parameter : parameters_) {
    const std::wstring entryName = stem + std::to_wstring(index++);
    std::wstring entry;
    if (FormatEntry(*parameter, entry)) {
      profile->WriteProfileString(section, entryName, entry);
    } else {
      // A later load must not find what an earlier save left at this index.
      profile->DeleteProfileEntry(section, entryName);
    }
  }
}

void utParameterList::LoadFromStrings(const wchar_t* section, const wchar_t* prefix) {
  const auto profile = platform::GetApplicationProfile();
  if (!HasText(section) || !HasText(prefix) || !profile) return;
  const std::wstring stem = prefix;
  const int count = profile->GetProfileInt(section, stem + L"Count", 0);
  // The stored count is not trusted: only the indexes below it that the section holds are read,
  // in their order (each read goes to the store again).
  for (const int index : StoredIndexes(profile->GetProfileEntryNames(section), stem, count)) {
    const std::wstring entry =
        profile->GetProfileString(section, stem + std::to_wstring(index), L"");
    if (const auto parsed = ParseByLetter(entry)) Put(*parsed);
  }
}

bool utParameterList::ParseMachineDirectives(const wchar_t* path) {
  if (!HasText(path)) return false;
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(FilePath(path).OpenFile("r"),
                                                             &std::fclose);
  if (!file) return false;
  std::string line;
  for (int number = 1;; ++number) {
    const LineRead read = ReadDirectiveLine(file.get(), line);
    if (read == LineRead::kEnd) return true;
    if (read == LineRead::kFailed) return false;
    std::wstring text;
    if (read == LineRead::kLine && DirectiveText(line, text)) {
      if (text.empty() || text[0] == L';') continue;
      if (auto parameter = ParseByLetter(text)) {
        Append(std::move(parameter));
        continue;
      }
    }
    utLogger::LogText(
        L"Invalid machine directive on line " + std::to_wstring(number) + L" of file\n" + path,
        utLogMessage::kError);
    return false;
  }
}
