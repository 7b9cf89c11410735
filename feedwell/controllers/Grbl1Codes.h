#pragma once
// What Grbl 1.1's numbered error and alarm codes mean, as Grbl documents them: the firmware sends
// only the number ("error:22", "ALARM:1").

#include <string>

namespace grbl1_codes {

// The documented text of an error code, and the code as it came ("... (error:22)"); an unknown
// code is only named.
std::string ErrorText(int code);

struct Alarm {
  // A few words for the status line ("Hard limit").
  std::string Name;
  // The whole documented text, and the code as it came ("... (ALARM:1)").
  std::string Description;
};

Alarm AlarmText(int code);

}  // namespace grbl1_codes
