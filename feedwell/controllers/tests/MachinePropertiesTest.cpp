/*
 * Checks the defaults of MachineProperties, its two setters and its reading of an ini file. The
 * file tests start from one complete set of sections, turn it into text, write it to a temporary
 * folder and pass the path to ReadIni. Sections 1 to 3 land in Motors[0] to Motors[2], and x, y, z
 * in Axes[0] to Axes[2]. Reading is all or nothing: one bad or missing key makes it return false
 * and change nothing.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "feedwell/controllers/MachineProperties.h"
#include "testing/DecimalCommaLocale.h"
#include "testing/TemporaryFolder.h"

namespace {

// Every key of a machine file, by section, in a form that differs from the defaults.
std::map<std::string, std::map<std::string, std::string>> FullMachineFile() {
  std::map<std::string, std::map<std::string, std::string>> sections;
  for (const char* motor : {"1", "2", "3"}) {
    // Motor 1 maps to 2 and the others to 1, so a reader that mixed up the motor sections would be
    // noticed. The std::string is needed because comparing two char pointers would compare
    // addresses, not text.
    sections[motor] = {{"MotorMapping", motor == std::string("1") ? "2" : "1"},
                       {"StepAngle", "0.9"},
                       {"TravelPerRevolution", "5.08"},
                       {"Microsteps", "16"},
                       {"Polarity", "1"},
                       {"PowerModel", "2"}};
  }
  for (const char* axis : {"x", "y", "z"}) {
    sections[axis] = {
        {"AxisMode", "2"},         {"VelocityMax", "600"},        {"FeedrateMax", "500"},
        {"JerkMax", "5000"},       {"JunctionDeviation", "0.01"}, {"SwitchModeMin", "1"},
        {"SwitchModelMax", "3"},   {"TravelMax", "300"},          {"JerkHoming", "7000"},
        {"SearchVelocity", "100"}, {"LatchVelocity", "10"},       {"LatchBackoff", "4"},
        {"ZeroBackoff", "6"}};
  }
  return sections;
}

// Sections and keys come out in the map's sorted order, so the text for motor 1 begins with "[1]",
// then "Microsteps=16".
std::string IniText(const std::map<std::string, std::map<std::string, std::string>>& sections) {
  std::string text;
  for (const auto& [section, keys] : sections) {
    text += "[" + section + "]\n";
    for (const auto& [key, value] : keys) text += key + "=" + value + "\n";
  }
  return text;
}

class MachinePropertiesFile : public ::testing::Test {
 protected:
  // Every call uses the same file name, so a test has to read one file before it writes the next.
  std::string Write(const std::map<std::string, std::map<std::string, std::string>>& sections) {
    return folder_.WriteFile("machine.ini", IniText(sections)).string();
  }
  TemporaryFolder folder_;
};

// Later tests lean on these numbers: finding 150.0 and 2.0e7 again is how they show that a refused
// call left an axis alone.
TEST(MachineProperties, Defaults) {
  const MachineProperties p;
  for (const MachineProperties::AxisBlock& axis : p.Axes) {
    EXPECT_EQ(axis.AxisMode, 1);
    EXPECT_EQ(axis.TravelMax, 150.0);
    EXPECT_EQ(axis.TravelMin, 0.0);
    EXPECT_EQ(axis.JerkMax, 2.0e7);
    EXPECT_EQ(axis.JunctionDeviation, 0.05);
    EXPECT_EQ(axis.ZeroBackoff, 5.0);
  }
  for (const MachineProperties::MotorBlock& motor : p.Motors) {
    EXPECT_EQ(motor.StepAngle, 1.8);
    EXPECT_EQ(motor.TravelPerRevolution, 1.25);
    EXPECT_EQ(motor.Microsteps, 8);
    EXPECT_EQ(motor.MotorMapping, 0);
  }
  EXPECT_FALSE(p.HomingEnabled);
  EXPECT_TRUE(p.ModelName.empty());
}

TEST(MachineProperties, TravelMax) {
  MachineProperties p;
  p.SetTravelMax(1, 2, 3);
  EXPECT_EQ(p.GetTravelMax(), geVector3(1, 2, 3));
}

TEST(MachineProperties, SetAxisMotion) {
  MachineProperties p;
  ASSERT_TRUE(p.SetAxisMotion(1, 10.0, 600.0, 250.0));
  // With acceleration 10 and velocity 600, t is 600 / 36000 = 1/60 and j is 2400 * 3600 =
  // 8,640,000; the expected JerkMax is the cube of j, about 6.45e20.
  const double t = 600.0 / (10.0 * 3600.0);
  const double j = 4.0 * 600.0 / (t * t);
  EXPECT_EQ(p.Axes[1].VelocityMax, 600.0);
  EXPECT_EQ(p.Axes[1].TravelMax, 250.0);
  EXPECT_DOUBLE_EQ(p.Axes[1].JerkMax, j * j * j);
  EXPECT_EQ(p.Axes[0].VelocityMax, 40.0) << "other axes untouched";
}

TEST(MachineProperties, SetAxisMotionRefusesWhatHasNoJerk) {
  struct Case {
    int axis;
    double acceleration;
    double velocity;
  };
  // Axes 3 and -1 lie just outside the three that exist. A zero acceleration would divide by zero
  // in t, and a zero velocity would make t zero and j 0/0; negative values are refused too.
  for (const Case& c : {Case{3, 10, 600}, Case{-1, 10, 600}, Case{0, 0, 600}, Case{0, 10, 0},
                        Case{0, -10, 600}, Case{0, 10, -1}}) {
    MachineProperties p;
    EXPECT_FALSE(p.SetAxisMotion(c.axis, c.acceleration, c.velocity, 99));
    for (const MachineProperties::AxisBlock& axis : p.Axes) {
      EXPECT_EQ(axis.TravelMax, 150.0);
      EXPECT_EQ(axis.JerkMax, 2.0e7);
    }
  }
}

TEST_F(MachinePropertiesFile, ReadsEveryKeyAndNothingElse) {
  MachineProperties p;
  // None of these three has a key in the file, so they get values of their own first; a reader
  // that reset the whole record would lose them.
  p.Axes[0].TravelMin = -7.0;
  p.Axes[2].AxisValue0 = 3.0;
  p.HomingEnabled = true;
  ASSERT_TRUE(p.ReadIni(Write(FullMachineFile())));

  EXPECT_EQ(p.Motors[0].MotorMapping, 2);
  EXPECT_EQ(p.Motors[1].MotorMapping, 1);
  EXPECT_EQ(p.Motors[2].StepAngle, 0.9);
  EXPECT_EQ(p.Motors[2].TravelPerRevolution, 5.08);
  EXPECT_EQ(p.Motors[2].Microsteps, 16);
  EXPECT_EQ(p.Motors[2].Polarity, 1);
  EXPECT_EQ(p.Motors[2].PowerModel, 2);
  for (const MachineProperties::AxisBlock& axis : p.Axes) {
    EXPECT_EQ(axis.AxisMode, 2);
    EXPECT_EQ(axis.VelocityMax, 600.0);
    EXPECT_EQ(axis.FeedrateMax, 500.0);
    EXPECT_EQ(axis.JerkMax, 5000.0);
    EXPECT_EQ(axis.JunctionDeviation, 0.01);
    EXPECT_EQ(axis.SwitchModeMin, 1);
    EXPECT_EQ(axis.SwitchModelMax, 3);
    EXPECT_EQ(axis.TravelMax, 300.0);
    EXPECT_EQ(axis.JerkHoming, 7000.0);
    EXPECT_EQ(axis.SearchVelocity, 100.0);
    EXPECT_EQ(axis.LatchVelocity, 10.0);
    EXPECT_EQ(axis.LatchBackoff, 4.0);
    EXPECT_EQ(axis.ZeroBackoff, 6.0);
    EXPECT_EQ(axis.AxisValue25, 25.0);
  }
  EXPECT_EQ(p.Axes[0].TravelMin, -7.0) << "no key: kept";
  EXPECT_EQ(p.Axes[2].AxisValue0, 3.0);
  EXPECT_TRUE(p.HomingEnabled);
}

TEST_F(MachinePropertiesFile, NumbersIgnoreTheLocale) {
  // Written before the locale changes, so only the reading happens under the decimal comma. A
  // parser that followed the locale would stop at the point and take 0.9 as 0.
  const std::string path = Write(FullMachineFile());
  DecimalCommaLocale comma;
  MachineProperties p;
  ASSERT_TRUE(p.ReadIni(path));
  EXPECT_EQ(p.Axes[1].JunctionDeviation, 0.01);
  EXPECT_EQ(p.Motors[0].StepAngle, 0.9);
}

TEST_F(MachinePropertiesFile, AnyBadKeyLeavesTheRecordAsItWas) {
  struct Case {
    std::string section;
    std::string key;
    std::string value;  // empty: the key is missing
  };
  // VelocityMax=40.0 is refused although the full file's 600 is read, so the form of the text
  // counts and not just its value.
  for (const Case& c : {Case{"x", "VelocityMax", "40.0"}, Case{"z", "ZeroBackoff", ""},
                        Case{"2", "StepAngle", "fast"}, Case{"1", "Microsteps", "8.5"},
                        Case{"y", "JunctionDeviation", "0,01"}, Case{"3", "PowerModel", ""}}) {
    // A fresh copy for each case keeps the key under test the only bad one.
    auto sections = FullMachineFile();
    if (c.value.empty()) {
      sections[c.section].erase(c.key);
    } else {
      sections[c.section][c.key] = c.value;
    }
    MachineProperties p;
    EXPECT_FALSE(p.ReadIni(Write(sections))) << c.section << "." << c.key;
    const MachineProperties defaults;
    // The other sections are valid, so these catch a partial read: with z.ZeroBackoff missing,
    // motor 1 still offers mapping 2, yet the default must remain.
    EXPECT_EQ(p.Motors[0].MotorMapping, defaults.Motors[0].MotorMapping);
    EXPECT_EQ(p.Motors[2].StepAngle, defaults.Motors[2].StepAngle);
    EXPECT_EQ(p.Axes[0].AxisMode, defaults.Axes[0].AxisMode);
    EXPECT_EQ(p.Axes[0].TravelMax, defaults.Axes[0].TravelMax);
  }
}

TEST_F(MachinePropertiesFile, MissingOrBrokenFileReadsNothing) {
  MachineProperties p;
  EXPECT_FALSE(p.ReadIni((folder_.Path() / "absent.ini").string()));
  // The section header has no closing bracket, which must fail the read just as an absent file
  // does.
  EXPECT_FALSE(p.ReadIni(folder_.WriteFile("broken.ini", "[x\nAxisMode=1\n").string()));
  EXPECT_EQ(p.Axes[0].AxisMode, 1);
}

}  // namespace
