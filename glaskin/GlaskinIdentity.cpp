/*
 * Holds Glaskin's name constants and builds two texts from the same four version numbers: one with
 * a single point, the other formatted by the crash reporter.
 */
#include "glaskin/GlaskinIdentity.h"

#include "glaskin/CrashReporter.h"

namespace glaskin {

const wchar_t kApplicationName[] = L"Glaskin";
const wchar_t kCrashDatabase[] = L"Dorvane_X64";
const char kLogCategory[] = "GLDetector";

std::wstring ReportVersionText() {
  return std::to_wstring(kMajorVersion) + L"." + std::to_wstring(kMinorVersion) + std::to_wstring(kThirdVersion) +
         std::to_wstring(kFourthVersion);
}

std::wstring FileVersionText() {
  return CrashReporter::MakeVersionString(kMajorVersion, kMinorVersion, kThirdVersion, kFourthVersion);
}

}  // namespace glaskin
