#pragma once
// A file that cannot be opened, read or written: the file's name and the system's error number.

#include <exception>
#include <string>

namespace platform {

class FileException : public std::exception {
 public:
  FileException(std::wstring fileName, int osError);

  const std::wstring& GetFileName() const { return fileName_; }
  int GetOsError() const { return osError_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::wstring fileName_;
  int osError_;
  std::string message_;
};

}  // namespace platform
