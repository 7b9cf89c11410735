#pragma once
// The foundation library's exception: a message text. It is the text itself, so handlers may
// catch it as a std::wstring, and a std::exception whose what() is the text in UTF-8.

#include <exception>
#include <string>

class dxoCString : public std::exception, public std::wstring {
 public:
  explicit dxoCString(const std::wstring& message);

  const char* what() const noexcept override { return utf8_.c_str(); }

 private:
  std::string utf8_;
};
