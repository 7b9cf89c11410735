#pragma once
// Puts the process in a locale whose decimal separator is a comma (both the C locale and the
// global C++ locale), as a desktop toolkit does for a German user; restores both on destruction.

#include <locale>
#include <string>

class DecimalCommaLocale {
 public:
  DecimalCommaLocale();
  ~DecimalCommaLocale();

  DecimalCommaLocale(const DecimalCommaLocale&) = delete;
  DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

 private:
  std::string previousC_;
  std::locale previousCpp_;
};
