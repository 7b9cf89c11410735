/*
 * Turns typed text into a target and words the reason when a target is refused. The checks work on
 * plain numbers and strings and touch no window; an empty reason means that the move may go ahead.
 */
#include "feedwell/ui/DriveToTarget.h"

#include <clocale>
#include <cmath>

#include "support/text/NumberText.h"
#include "support/text/StringHelpers.h"
#include "support/text/TextConversions.h"

namespace {

std::wstring Number(double value) { return Utf8ToWide(FormatRoundTrip(value)); }

}  // namespace

std::optional<double> ParseTypedTarget(std::string_view text) {
  std::string number(Trim(text));
  const std::lconv* locale = std::localeconv();
  // With a decimal comma in the locale, "12,5" is read as 12.5; elsewhere the comma stays for
  // ParseNumber to judge.
  if (locale && std::string_view(locale->decimal_point) == ",") {
    for (char& c : number)
      if (c == ',') c = '.';
  }
  double value = 0;
  if (!ParseNumber(number, value) || !std::isfinite(value)) return std::nullopt;
  return value;
}

double WholeTarget(double value) { return std::round(value); }

std::wstring RefusalOfTypedTarget(const wchar_t* axis, const std::wstring& text) {
  return std::wstring(L"The ") + axis + L" target \"" + text + L"\" is not a number.";
}

std::wstring RefusalOfDriveToTarget(const wchar_t* axis, double target, double current, double travel) {
  // Negated so that NaN, for which each comparison is false, is refused too.
  if (!(std::fabs(target) <= kDriveToTargetLimit)) {
    return std::wstring(L"The ") + axis + L" target " + Number(target) + L" is outside " +
           Number(-kDriveToTargetLimit) + L" to " + Number(kDriveToTargetLimit) + L".";
  }
  // With a travel of 300 and the axis at -200, a target of 150 is 350 away and refused; 100 is
  // exactly 300 away and passes.
  if (travel > 0.0 && std::fabs(target - current) > travel) {
    return std::wstring(L"The ") + axis + L" target " + Number(target) + L" is outside the machine's travel: it is " +
           Number(std::fabs(target - current)) + L" away from the current position, and the machine travels " +
           Number(travel) + L" along " + axis + L".";
  }
  return std::wstring();
}
