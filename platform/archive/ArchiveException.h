#pragma once
// A failure of an archive itself, with its cause and the name of the archive's file. The causes
// keep their numbers, which callers compare.

#include <exception>
#include <string>

namespace platform {

class ArchiveException : public std::exception {
 public:
  enum class Cause : int {
    Generic = 1,    // text that cannot be stored or read as Unicode
    ReadOnly = 2,   // a write to an archive that loads
    EndOfFile = 3,  // the data ends inside a value
    WriteOnly = 4,  // a read from an archive that stores
    BadIndex = 5,   // a reference to no object or class read before
    BadClass = 6,   // a class that is not registered, not creatable or not the one asked for
    BadSchema = 7,  // a class stored with another schema than the registered one
  };

  ArchiveException(Cause cause, std::wstring fileName);

  Cause GetCause() const { return cause_; }
  const std::wstring& GetFileName() const { return fileName_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  Cause cause_;
  std::wstring fileName_;
  std::string message_;
};

}  // namespace platform
