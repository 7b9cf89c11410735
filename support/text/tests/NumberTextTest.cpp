/*
 * Checks number formatting and parsing against exact texts and values. The main checks sit in one
 * function that runs twice, first in the default locale and then under a decimal-comma locale, so
 * both runs must give identical results. Reading a number at the start of a longer text has its
 * own table.
 */
#include "support/text/NumberText.h"

#include <climits>

#include <gtest/gtest.h>

#include "testing/DecimalCommaLocale.h"

namespace {

void ExpectNumberText() {
  EXPECT_EQ(FormatDecimal(1.5, 3), "1.500");
  // The sign stays although all the digits round away.
  EXPECT_EQ(FormatDecimal(-0.0004, 3), "-0.000");
  EXPECT_EQ(FormatDecimal(8, 10), "8.0000000000");
  EXPECT_EQ(FormatRoundTrip(0.1), "0.1");
  EXPECT_EQ(FormatRoundTrip(-123245.678), "-123245.678");
  // Seventeen digits show the double nearest to 0.1; 12.5 is exact in binary and gets no padding
  // zeros.
  EXPECT_EQ(FormatSignificant(0.1, 17), "0.10000000000000001");
  EXPECT_EQ(FormatSignificant(12.5, 17), "12.5");
  EXPECT_EQ(FormatSignificant(-3.25, 17), "-3.25");
  EXPECT_EQ(FormatSignificant(300, 17), "300");
  EXPECT_EQ(FormatSignificant(1e-20, 17), "9.9999999999999995e-21");

  double value = 0;
  EXPECT_TRUE(ParseNumber("12.75", value));
  EXPECT_DOUBLE_EQ(value, 12.75);
  EXPECT_TRUE(ParseNumber("+3", value));
  EXPECT_DOUBLE_EQ(value, 3);
  EXPECT_FALSE(ParseNumber("1,5", value));
  EXPECT_FALSE(ParseNumber("", value));
  EXPECT_FALSE(ParseNumber("+-1", value));
  EXPECT_FALSE(ParseNumber("1.0x", value));
  // The 3 comes from "+3", the last parse that succeeded before the four refused ones.
  EXPECT_DOUBLE_EQ(value, 3) << "a failed parse keeps the old value";

  int integer = 0;
  EXPECT_TRUE(ParseNumber("-42", integer));
  EXPECT_EQ(integer, -42);
  EXPECT_FALSE(ParseNumber("99999999999", integer)) << "out of range";
  long long wide = 0;
  EXPECT_TRUE(ParseNumber("99999999999", wide));
  EXPECT_EQ(wide, 99999999999LL);
}

TEST(NumberText, FormatsAndParsesWithPoint) { ExpectNumberText(); }

// White space before the number and text after it are skipped, as in "+7x". One past INT_MAX is
// refused, not clamped, and value must then still read 0.
TEST(NumberText, LeadingNumberReadsAsStrtol) {
  const struct {
    const char* text;
    bool read;
    int value;
  } cases[] = {
      {"200", true, 200},          {" \t\r\n200 OK", true, 200}, {"+7x", true, 7},
      {"-2147483648", true, INT_MIN}, {"2147483647", true, INT_MAX}, {"2147483648", false, 0},
      {"-", false, 0},             {"+-1", false, 0},             {"", false, 0},
      {"  ", false, 0},            {"OK", false, 0},              {"- 1", false, 0},
  };
  for (const auto& c : cases) {
    int value = 0;
    EXPECT_EQ(ParseLeadingNumber(c.text, value), c.read) << '"' << c.text << '"';
    EXPECT_EQ(value, c.value) << '"' << c.text << '"';
  }
}

TEST(NumberText, DecimalCommaLocaleChangesNothing) {
  // A named object lives to the end of the test; an unnamed temporary would be gone before the
  // checks ran.
  DecimalCommaLocale comma;
  ExpectNumberText();
}

}  // namespace
