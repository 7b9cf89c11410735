/*
 * Reads and writes INI files through Boost's property tree and converts single values to and from
 * text. ParseIniFile reads without changing anything on disk; ReadIniFile wraps it, and moves
 * aside and logs a file that is there but cannot be used. WriteIniFile forms the whole text in
 * memory before it touches the disk. The Put functions write forms that the Get functions accept.
 */
#include "feedwell/core/IniFile.h"

#include <ctime>
#include <filesystem>
#include <sstream>
#include <system_error>

#include <boost/property_tree/ini_parser.hpp>

#include "feedwell/core/logging/Logging.h"
#include "platform/files/RegularFile.h"
#include "platform/files/ReplacementFile.h"
#include "support/text/NumberText.h"

namespace pt = boost::property_tree;

namespace {

// Renames the file aside: what its name gained, empty when it could not be renamed.
std::string SetAside(const FilePath& file) {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  // With a four-digit year the stamp takes 16 characters and a closing null, well within the
  // buffer.
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  const std::string suffix = std::string(".unreadable-") + stamp;
  return file.Rename(file + suffix) ? suffix : std::string();
}

}  // namespace

IniRead ParseIniFile(const FilePath& file, pt::ptree& tree, std::string& whyNot) {
  std::string text;
  switch (platform::ReadRegularFile(file.ToUtf8(), kMaxIniFileBytes, text, whyNot)) {
    case platform::FileRead::Read: break;
    // An empty reason tells callers that there is nothing to report.
    case platform::FileRead::Missing: whyNot.clear(); return IniRead::Missing;
    case platform::FileRead::Unreadable:
    case platform::FileRead::TooLarge: return IniRead::Refused;
  }
  try {
    std::istringstream stream(text);
    // Parsing goes into a local tree, swapped in only on success, so a parse error halfway leaves
    // the caller's tree as it was.
    pt::ptree parsed;
    pt::ini_parser::read_ini(stream, parsed);
    tree.swap(parsed);
  } catch (const pt::ini_parser_error& error) {
    // No full stop at the end, because NotReadNotice adds its own.
    whyNot = "it could not be parsed (line " + std::to_string(error.line()) + ": " + error.message() + ")";
    return IniRead::Unparsable;
  }
  whyNot.clear();
  return IniRead::Read;
}

bool ReadIniFile(const FilePath& file, pt::ptree& tree, std::string& whyNot, std::string& keptSuffix) {
  keptSuffix.clear();
  const IniRead read = ParseIniFile(file, tree, whyNot);
  // A missing file returns false here, before the renaming and the warning.
  if (read == IniRead::Read || read == IniRead::Missing) return read == IniRead::Read;
  // What is no regular file (a FIFO, a folder) holds nothing to keep.
  if (file.GetKind() == FilePath::kRegularFile) keptSuffix = SetAside(file);
  if (auto log = GetLogger("App").lock()) {
    log->warn("Settings file {} was not read: {}{}", file.ToUtf8(), whyNot,
              keptSuffix.empty() ? std::string() : "; it was kept as " + (file + keptSuffix).ToUtf8());
  }
  return false;
}

bool WriteIniFile(const FilePath& file, const pt::ptree& tree, std::string& reason) {
  std::ostringstream text;
  try {
    // Throws for a tree INI cannot express, such as keys nested deeper than one section; the old
    // file is still untouched then.
    pt::ini_parser::write_ini(text, tree);
  } catch (const pt::ptree_error& error) {
    reason = error.what();
    return false;
  }
  std::error_code folderError;
  // A folder that already exists is not an error, and the error code overload reports failures
  // without throwing.
  std::filesystem::create_directories(file.GetParent().ToUtf8(), folderError);
  if (folderError) {
    reason = folderError.message();
    return false;
  }
  const std::string bytes = text.str();
  platform::ReplacementFile replacement;
  // The chain stops at the first failure, so Commit runs only after every byte was written.
  if (!replacement.Open(file.ToUtf8(), 0666) || !replacement.Write(bytes.data(), bytes.size()) ||
      !replacement.Commit()) {
    reason = std::system_category().message(replacement.GetError());
    return false;
  }
  return true;
}

bool GetIniBool(const pt::ptree& tree, const char* key, bool fallback) {
  // The dot in a key separates section from name: "Setup.AlwaysHome" is AlwaysHome under [Setup].
  // Matching is exact, so "True" or "yes" gives the fallback.
  const auto value = tree.get_optional<std::string>(key);
  if (!value) return fallback;
  if (*value == "true" || *value == "1") return true;
  if (*value == "false" || *value == "0") return false;
  return fallback;
}

int GetIniInt(const pt::ptree& tree, const char* key, int fallback) {
  const auto value = tree.get_optional<std::string>(key);
  int number = fallback;
  // The result is ignored: number already holds the fallback, which relies on ParseNumber leaving
  // it alone when it fails.
  if (value) ParseNumber(*value, number);
  return number;
}

double GetIniDouble(const pt::ptree& tree, const char* key, double fallback) {
  const auto value = tree.get_optional<std::string>(key);
  double number = fallback;
  if (value) ParseNumber(*value, number);
  return number;
}

std::string GetIniText(const pt::ptree& tree, const char* key, const std::string& fallback) {
  // The fallback serves a missing key only; an empty value comes back empty.
  return tree.get<std::string>(key, fallback);
}

void PutIniBool(pt::ptree& tree, const char* key, bool value) { tree.put(key, std::string(value ? "true" : "false")); }

void PutIniInt(pt::ptree& tree, const char* key, int value) { tree.put(key, std::to_string(value)); }

// Seventeen significant digits bring any double back exactly; with 15, the sum 0.1 + 0.2 would
// return as 0.3, a different value.
void PutIniDouble(pt::ptree& tree, const char* key, double value) { tree.put(key, FormatSignificant(value, 17)); }

void PutIniText(pt::ptree& tree, const char* key, const std::string& value) { tree.put(key, value); }
