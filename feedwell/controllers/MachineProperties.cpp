/*
 * Fills the machine's axis and motor settings from an INI file, or sets an axis's limits from
 * figures given directly. ReadIni parses the file into a tree and sends one IniReader through
 * ReadMotor and ReadAxis for each section; the reader remembers the first failure, so these return
 * no error and a single test at the end covers them all. The values land in a copy, which replaces
 * the record only when each key has converted. SetAxisMotion writes into the record directly,
 * after checking its axis, velocity and acceleration.
 */
#include "feedwell/controllers/MachineProperties.h"

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <cmath>
#include <spdlog/logger.h>

#include "foundation/logging/utLogging.h"
#include "support/text/NumberText.h"

namespace {

using boost::property_tree::ptree;

// Reads the machine file's keys; the first key that is missing or does not convert is kept so
// that the caller can name it.
class IniReader {
 public:
  explicit IniReader(const ptree& tree) : tree_(tree) {}

  void Whole(const std::string& key, int32_t& field) {
    // Parsed into a local first, so that the field keeps its old value when the text does not
    // convert.
    int value = 0;
    if (Text(key, [&](const std::string& text) { return ParseNumber(text, value); })) {
      field = value;
    }
  }
  // A whole number kept in a double field: "40" reads, "40.5" does not.
  void Whole(const std::string& key, double& field) {
    // The value goes through int32_t, so a double field read this way can get nothing above
    // 2147483647; a JerkMax of 20000000 fits.
    int32_t value = 0;
    Whole(key, value);
    // Failed() also covers an earlier key: the zero in value is then no reading and must not reach
    // the field.
    if (!Failed()) field = value;
  }
  void Number(const std::string& key, double& field) {
    double value = 0;
    if (Text(key, [&](const std::string& text) {
          // A text that parses to infinity or NaN counts as a failed key too.
          return ParseNumber(text, value) && std::isfinite(value);
        })) {
      field = value;
    }
  }

  bool Failed() const { return !failedKey_.empty(); }
  const std::string& FailedKey() const { return failedKey_; }

 private:
  template <typename Convert>
  bool Text(const std::string& key, Convert convert) {
    if (Failed()) return false;
    const auto text = tree_.get_optional<std::string>(key);
    if (!text || !convert(*text)) {
      failedKey_ = key;
      return false;
    }
    return true;
  }

  const ptree& tree_;
  // Empty means no failure, which works because each key asked for is non-empty.
  std::string failedKey_;
};

// A key is a tree path, section and name joined by a dot: section "1" gives "1.StepAngle".
void ReadMotor(IniReader& reader, const std::string& section, MachineProperties::MotorBlock& m) {
  reader.Whole(section + ".MotorMapping", m.MotorMapping);
  reader.Number(section + ".StepAngle", m.StepAngle);
  reader.Number(section + ".TravelPerRevolution", m.TravelPerRevolution);
  reader.Whole(section + ".Microsteps", m.Microsteps);
  reader.Whole(section + ".Polarity", m.Polarity);
  reader.Whole(section + ".PowerModel", m.PowerModel);
}

// TravelMin, AxisValue25 and AxisValue0 have no key here and keep the values they had.
void ReadAxis(IniReader& reader, const std::string& section, MachineProperties::AxisBlock& a) {
  reader.Whole(section + ".AxisMode", a.AxisMode);
  reader.Whole(section + ".VelocityMax", a.VelocityMax);
  reader.Whole(section + ".FeedrateMax", a.FeedrateMax);
  reader.Whole(section + ".JerkMax", a.JerkMax);
  reader.Number(section + ".JunctionDeviation", a.JunctionDeviation);
  reader.Whole(section + ".SwitchModeMin", a.SwitchModeMin);
  reader.Whole(section + ".SwitchModelMax", a.SwitchModelMax);
  reader.Whole(section + ".TravelMax", a.TravelMax);
  reader.Whole(section + ".JerkHoming", a.JerkHoming);
  reader.Whole(section + ".SearchVelocity", a.SearchVelocity);
  reader.Whole(section + ".LatchVelocity", a.LatchVelocity);
  reader.Whole(section + ".LatchBackoff", a.LatchBackoff);
  reader.Whole(section + ".ZeroBackoff", a.ZeroBackoff);
}

// NaN fails the comparison, and positive infinity the second test.
bool IsPositiveFinite(double value) { return value > 0.0 && std::isfinite(value); }

std::shared_ptr<spdlog::logger> Log() { return utGetCategoryLogger("MachineProperties"); }

}  // namespace

bool MachineProperties::ReadIni(const std::string& path) {
  ptree tree;
  try {
    boost::property_tree::ini_parser::read_ini(path, tree);
  } catch (const boost::property_tree::ini_parser_error& error) {
    if (auto log = Log()) log->error("Cannot read machine properties: {}", error.what());
    return false;
  }

  // Starts from the current record, not from defaults, so that fields without a key, such as
  // ModelName and HomingEnabled, survive the assignment at the end.
  MachineProperties next = *this;
  IniReader reader(tree);
  const char* motorSections[MotorCount] = {"1", "2", "3"};
  for (int i = 0; i < MotorCount; ++i) ReadMotor(reader, motorSections[i], next.Motors[i]);
  const char* axisSections[AxisCount] = {"x", "y", "z"};
  for (int i = 0; i < AxisCount; ++i) ReadAxis(reader, axisSections[i], next.Axes[i]);
  if (reader.Failed()) {
    if (auto log = Log()) {
      log->error(
          "Machine properties {}: \"{}\" is missing or not a number of its kind; nothing read",
          path, reader.FailedKey());
    }
    return false;
  }
  *this = next;
  return true;
}

geVector3 MachineProperties::GetTravelMax() const {
  return {Axes[AxisX].TravelMax, Axes[AxisY].TravelMax, Axes[AxisZ].TravelMax};
}

void MachineProperties::SetTravelMax(double x, double y, double z) {
  Axes[AxisX].TravelMax = x;
  Axes[AxisY].TravelMax = y;
  Axes[AxisZ].TravelMax = z;
}

bool MachineProperties::SetAxisMotion(int32_t axis, double acceleration, double velocity,
                                      double travel) {
  if (axis < 0 || axis >= AxisCount) return false;
  if (!IsPositiveFinite(acceleration) || !IsPositiveFinite(velocity)) {
    if (auto log = Log()) {
      log->warn("Axis {} motion refused: velocity {} and acceleration {} must be positive", axis,
                velocity, acceleration);
    }
    return false;
  }
  AxisBlock& block = Axes[axis];
  const double seconds = velocity / (acceleration * 3600.0);
  const double jerk = 4.0 * velocity / (seconds * seconds);
  block.VelocityMax = velocity;
  block.TravelMax = travel;
  block.JerkMax = jerk * jerk * jerk;
  return true;
}
