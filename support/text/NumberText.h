#pragma once
// Locale-independent number text: '.' is always the decimal point, whatever locale the toolkit
// installed, so that a decimal comma never reaches a machine, a file or a peer.

#include <string>
#include <string_view>

// Fixed notation with the given number of decimals ("%.*f" in the "C" locale).
std::string FormatDecimal(double value, int decimals);
// The shortest text that reads back as the same double.
std::string FormatRoundTrip(double value);
// General notation with the given number of significant digits ("%.*g" in the "C" locale):
// 17 digits write every double so that it reads back exactly (0.1 gives 0.10000000000000001).
std::string FormatSignificant(double value, int digits);

// The whole text must be the number (a leading '+' is allowed); false leaves value unchanged.
bool ParseNumber(std::string_view text, double& value);
bool ParseNumber(std::string_view text, int& value);
bool ParseNumber(std::string_view text, long long& value);
// Reads as strtol does, but independent of the locale: leading ASCII white space and a sign, then
// digits up to the first non-digit. False, value unchanged, without a digit or when the number does
// not fit an int.
bool ParseLeadingNumber(std::string_view text, int& value);
