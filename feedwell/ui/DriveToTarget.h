#pragma once
// What the drive-to dialog refuses to send: a target outside its fields' range, or one that lies
// further from the current position than the machine's travel along that axis.

#include <optional>
#include <string>
#include <string_view>

// The fields take whole numbers within this range, either way.
constexpr double kDriveToTargetLimit = 9999.0;

// A number as the user types it into a target field (UTF-8): white space around it, a leading
// sign, '.' as the decimal point and, where the locale writes one, a decimal comma. Nothing when
// the text is no finite number.
std::optional<double> ParseTypedTarget(std::string_view text);
// What a target field holds for a value: the nearest whole number (12.5 gives 13, -12.5 gives -13).
double WholeTarget(double value);
// Why the text typed into the target field of an axis is refused: it is no number.
std::wstring RefusalOfTypedTarget(const wchar_t* axis, const std::wstring& text);

// Why the move of one axis (named "X", "Y" or "Z") to target is refused; empty when it is not.
// current is the axis's position and travel its length (0 when unknown: the range alone counts).
// Whatever the machine's origin, a move longer than its travel cannot stay inside it.
std::wstring RefusalOfDriveToTarget(const wchar_t* axis, double target, double current, double travel);
