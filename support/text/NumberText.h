#pragma once
// Locale-independent number text: '.' is always the decimal point, whatever locale the toolkit
// installed, so that a decimal comma never reaches a machine, a file or a peer.

#include <string>
#include <string_view>

// Fixed notation with the given number of decimals ("%.*f" in the "C" locale).
std::string FormatDecimal(double value, int decimals);
// The shortest text that reads back as the same double.
std::string FormatRoundTrip(double value);

// The whole text must be the number (a leading '+' is allowed); false leaves value unchanged.
bool ParseNumber(std::string_view text, double& value);
bool ParseNumber(std::string_view text, int& value);
bool ParseNumber(std::string_view text, long long& value);
