#pragma once
// What the drive-to dialog refuses to send: a target outside its fields' range, or one that lies
// further from the current position than the machine's travel along that axis.

#include <string>

// The fields take whole numbers within this range, either way.
constexpr double kDriveToTargetLimit = 9999.0;

// Why the move of one axis (named "X", "Y" or "Z") to target is refused; empty when it is not.
// current is the axis's position and travel its length (0 when unknown: the range alone counts).
// Whatever the machine's origin, a move longer than its travel cannot stay inside it.
std::wstring RefusalOfDriveToTarget(const wchar_t* axis, double target, double current, double travel);
