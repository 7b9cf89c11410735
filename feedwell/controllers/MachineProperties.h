#pragma once
// The machine's configuration as the controllers see it: identity texts, the homing flag, motion
// limits for the axes X, Y and Z, and drive settings for three motors.

#include <cstdint>
#include <string>

#include "foundation/geometry/geVector3.h"

struct MachineProperties {
  // Indexes into Axes.
  enum AxisIndex : int { AxisX = 0, AxisY = 1, AxisZ = 2, AxisCount = 3 };
  static constexpr int MotorCount = 3;

  struct AxisBlock {
    int32_t AxisMode = 1;
    double VelocityMax = 40.0;
    double FeedrateMax = 40.0;
    double AxisValue25 = 25.0;
    double TravelMax = 150.0;
    double TravelMin = 0.0;
    double JerkMax = 2.0e7;
    double JerkHoming = 2.0e7;
    double JunctionDeviation = 0.05;
    double AxisValue0 = 0.0;
    int32_t SwitchModeMin = 0;
    int32_t SwitchModelMax = 0;  // spelled as the machine file's key is
    double SearchVelocity = 25.0;
    double LatchVelocity = 2.0;
    double LatchBackoff = 2.0;
    double ZeroBackoff = 5.0;
  };

  struct MotorBlock {
    int32_t MotorMapping = 0;  // the axis driven: 0 X, 1 Y, 2 Z
    double StepAngle = 1.8;    // degrees per full step
    double TravelPerRevolution = 1.25;
    int32_t Microsteps = 8;
    int32_t Polarity = 0;  // 1 reverses the direction
    int32_t PowerModel = 0;
  };

  // Reads the 57 keyed axis and motor fields from an INI file (sections "1" to "3" for the motors,
  // "x", "y", "z" for the axes). All or nothing: on any failure the record keeps every value, the
  // failure is logged with the key, and the result is false.
  bool ReadIni(const std::string& path);

  geVector3 GetTravelMax() const;
  void SetTravelMax(double x, double y, double z);
  // Sets the axis's maximum velocity, travel and the jerk that reaches the velocity with the
  // given acceleration. False, changing nothing, for an axis other than 0 to 2 or (with a log
  // line) for a velocity or acceleration that is not a positive finite number.
  bool SetAxisMotion(int32_t axis, double acceleration, double velocity, double travel);

  double ReservedValue1 = 0.0;
  double ReservedValue2 = 0.0;
  double ReservedValue3 = 0.0;
  int32_t ReservedCount = 0;
  std::string ModelName;
  std::string FirmwareName;
  double ReservedValue4 = 0.0;
  double ReservedValue5 = 0.0;
  bool ReservedFlag1 = false;
  bool ReservedFlag2 = false;
  bool ReservedFlag3 = false;
  bool HomingEnabled = false;
  double ReservedValue6 = 0.0;
  AxisBlock Axes[AxisCount];
  MotorBlock Motors[MotorCount];
};
