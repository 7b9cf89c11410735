#pragma once
// Glaskin's name, version and the texts made of them.

#include <string>

namespace glaskin {

constexpr int kMajorVersion = 12;
constexpr int kMinorVersion = 0;
constexpr int kThirdVersion = 0;
constexpr int kFourthVersion = 5;

extern const wchar_t kApplicationName[];
extern const wchar_t kCrashDatabase[];
// The category of the detector, the report and the entry point.
extern const char kLogCategory[];

// "12.005": the major version, a point, then the other three numbers without points.
std::wstring ReportVersionText();
// "12.0.0.5".
std::wstring FileVersionText();

}  // namespace glaskin
