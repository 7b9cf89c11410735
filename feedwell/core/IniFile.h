#pragma once
// Reading and writing Feedwell's INI files (settings, machine files, position presets) as property
// trees.

#include <boost/property_tree/ptree.hpp>
#include <cstddef>
#include <string>

#include "support/path/FilePath.h"

// The largest INI file read; those Feedwell writes hold a few hundred bytes.
constexpr std::size_t kMaxIniFileBytes = 1 << 20;

enum class IniRead { Read, Missing, Refused, Unparsable };

// Reads the file at the path into tree. Anything at the path that is not a regular file of at most
// kMaxIniFileBytes is Refused unopened (a FIFO would block the reader for ever). Unless the file
// was read or nothing is at the path, whyNot says why, as the predicate of a sentence about the
// file. Nothing is logged, renamed or changed.
IniRead ParseIniFile(const FilePath& file, boost::property_tree::ptree& tree, std::string& whyNot);

// ParseIniFile for Feedwell's own settings and machine files: false when the file is not read.
// Nothing at the path is no failure (whyNot stays empty); anything else that is not read is logged
// with why, and a regular file (one that cannot be parsed, is too large or may not be read) is
// first renamed aside, so that a later save of defaults does not destroy what the user had: its
// name gains keptSuffix (".unreadable-" and the time), empty when nothing was renamed.
bool ReadIniFile(const FilePath& file, boost::property_tree::ptree& tree, std::string& whyNot,
                 std::string& keptSuffix);

// Writes the tree through a temporary file in the same folder that then replaces whatever is at
// the path (a FIFO is replaced, never written into), so a failed or interrupted write leaves the
// old file whole; the folder is created when missing. False when that fails, with the system's
// reason.
bool WriteIniFile(const FilePath& file, const boost::property_tree::ptree& tree, std::string& reason);

// Typed values; a missing key or a value of another form gives the fallback.
bool GetIniBool(const boost::property_tree::ptree& tree, const char* key, bool fallback);
int GetIniInt(const boost::property_tree::ptree& tree, const char* key, int fallback);
double GetIniDouble(const boost::property_tree::ptree& tree, const char* key, double fallback);
std::string GetIniText(const boost::property_tree::ptree& tree, const char* key, const std::string& fallback);

// Booleans as "true" or "false", doubles with 17 significant digits, whatever the locale.
void PutIniBool(boost::property_tree::ptree& tree, const char* key, bool value);
void PutIniInt(boost::property_tree::ptree& tree, const char* key, int value);
void PutIniDouble(boost::property_tree::ptree& tree, const char* key, double value);
void PutIniText(boost::property_tree::ptree& tree, const char* key, const std::string& value);
