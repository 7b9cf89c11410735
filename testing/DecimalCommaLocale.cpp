/*
 * Saves both current locales, switches them to German and checks the switch by formatting a
 * number.
 */
#include "testing/DecimalCommaLocale.h"

#include <clocale>
#include <cstdio>

#include <gtest/gtest.h>

DecimalCommaLocale::DecimalCommaLocale()
    : previousC_(std::setlocale(LC_ALL, nullptr)), previousCpp_(std::locale()) {
  // A null answer leaves the C locale unchanged, and returning then avoids std::locale's exception
  // for an unknown name.
  const char* name = std::setlocale(LC_ALL, "de_DE.UTF-8");
  if (name == nullptr) {
    ADD_FAILURE() << "the locale de_DE.UTF-8 is missing (scripts/setup.sh generates it)";
    return;
  }
  std::locale::global(std::locale("de_DE.UTF-8"));
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", 1.5);
  EXPECT_STREQ(text, "1,5") << "the locale does not use a decimal comma";
}

DecimalCommaLocale::~DecimalCommaLocale() {
  std::locale::global(previousCpp_);
  // Comes last because std::locale::global also sets the C locale when its locale has a name.
  std::setlocale(LC_ALL, previousC_.c_str());
}
