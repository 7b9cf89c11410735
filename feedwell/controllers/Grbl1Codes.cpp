/*
 * Turns the bare number of a Grbl 1.1 error or alarm reply into text that a user can read. Two
 * constant tables hold the texts, one for errors and one for alarms, and one helper searches both.
 * A number that its table lacks is no failure for the caller: it yields a sentence that names the
 * number. The number is appended in the firmware's own spelling, so that the reply can be
 * recognised in the text. Nothing here keeps state, so the lookups may come in any order.
 */
#include "feedwell/controllers/Grbl1Codes.h"

#include <fmt/format.h>


namespace grbl1_codes {

namespace {

// One row of the error table. The text leaves out its code, because ErrorText appends the number;
// a new row must not repeat it.
struct Documented {
  int code;
  const char* text;
};

// One row of the alarm table, with a short name beside the full text. Names may repeat: codes 4
// and 5 share one, and so do 6 to 10, so only the code or the text tells such alarms apart.
struct NamedAlarm {
  int code;
  const char* name;
  const char* text;
};

// Grbl 1.1's error codes.
const Documented kErrors[] = {
    {1, "G-code words consist of a letter and a value. Letter was not found."},
    {2, "Missing the expected G-code word value or numeric value format is not valid."},
    {3, "Grbl '$' system command was not recognized or supported."},
    {4, "Negative value received for an expected positive value."},
    {5, "Homing cycle is not enabled via settings."},
    {6, "Minimum step pulse time must be greater than 3usec."},
    {7, "EEPROM read failed. Reset and restored to default values."},
    {8, "Grbl '$' command cannot be used unless Grbl is IDLE. Ensures smooth operation during a job."},
    {9, "G-code locked out during alarm or jog state."},
    {10, "Soft limits cannot be enabled without homing also enabled."},
    {11, "Max characters per line exceeded. Line was not processed and executed."},
    {12, "Grbl '$' setting value exceeds the maximum step rate supported."},
    {13, "Safety door detected as opened and door state initiated."},
    {14, "Build info or startup line exceeded EEPROM line length limit."},
    {15, "Jog target exceeds machine travel. Command ignored."},
    {16, "Jog command with no '=' or contains prohibited g-code."},
    {17, "Laser mode requires PWM output."},
    {20, "Unsupported or invalid g-code command found in block."},
    {21, "More than one g-code command from same modal group found in block."},
    {22, "Feed rate has not yet been set or is undefined."},
    {23, "G-code command in block requires an integer value."},
    {24, "Two G-code commands that both require the use of the XYZ axis words were detected in the block."},
    {25, "A G-code word was repeated in the block."},
    {26, "A G-code command implicitly or explicitly requires XYZ axis words in the block, but none were detected."},
    {27, "N line number value is not within the valid range of 1 - 9,999,999."},
    {28, "A G-code command was sent, but is missing some required P or L value words in the line."},
    {29, "Grbl supports six work coordinate systems G54-G59. G59.1, G59.2, and G59.3 are not supported."},
    {30, "The G53 G-code command requires either a G0 seek or G1 feed motion mode to be active. A different motion "
     "was active."},
    {31, "There are unused axis words in the block and G80 motion mode cancel is active."},
    {32, "A G2 or G3 arc was commanded but there are no XYZ axis words in the selected plane to trace the arc."},
    {33, "The motion command has an invalid target. G2, G3, and G38.2 generates this error, if the arc is impossible "
     "to generate or if the probe target is the current position."},
    {34, "A G2 or G3 arc, traced with the radius definition, had a mathematical error when computing the arc "
     "geometry. Try either breaking up the arc into semi-circles or quadrants, or redefine them with the arc "
     "offset definition."},
    {35, "A G2 or G3 arc, traced with the offset definition, is missing the IJK offset word in the selected plane to "
     "trace the arc."},
    {36, "There are unused, leftover G-code words that aren't used by any command in the block."},
    {37, "The G43.1 dynamic tool length offset command cannot apply an offset to an axis other than its configured "
     "axis. The Grbl default axis is the Z-axis."},
    {38, "Tool number greater than max supported value."},
};

// Grbl 1.1's alarm codes.
const NamedAlarm kAlarms[] = {
    {1, "Hard limit",
     "Hard limit has been triggered. Machine position is likely lost due to sudden halt. Re-homing is highly "
     "recommended."},
    {2, "Soft limit",
     "Soft limit alarm. G-code motion target exceeds machine travel. Machine position retained. Alarm may be "
     "safely unlocked."},
    {3, "Abort during cycle",
     "Reset while in motion. Machine position is likely lost due to sudden halt. Re-homing is highly "
     "recommended."},
    {4, "Probe fail",
     "Probe fail. Probe is not in the expected initial state before starting probe cycle when G38.2 and G38.3 is "
     "not triggered and G38.4 and G38.5 is triggered."},
    {5, "Probe fail",
     "Probe fail. Probe did not contact the workpiece within the programmed travel for G38.2 and G38.4."},
    {6, "Homing fail", "Homing fail. The active homing cycle was reset."},
    {7, "Homing fail", "Homing fail. Safety door was opened during homing cycle."},
    {8, "Homing fail",
     "Homing fail. Pull off travel failed to clear limit switch. Try increasing pull-off setting or check "
     "wiring."},
    {9, "Homing fail",
     "Homing fail. Could not find limit switch within search distances. Try increasing max travel, decreasing "
     "pull-off distance, or check wiring."},
    {10, "Homing fail",
     "Homing fail. Second dual axis limit switch failed to trigger within configured search distance after "
     "first. Try increasing trigger fail distance or check wiring."},
};

// Takes the table by reference, so that its length N is deduced and a row added to either table is
// searched without a count to maintain. It works for both row types because each has a member
// named code. The result points into the table itself and is not a copy.
template <typename Entry, size_t N>
const Entry* Find(const Entry (&entries)[N], int code) {
  // The code cannot serve as an index: the tables start at 1, and the errors jump from 17 to 20.
  // The first row that matches wins, so a second row with the same code would never be found.
  for (const Entry& entry : entries) {
    if (entry.code == code) return &entry;
  }
  // Error codes 18 and 19 end here, as do zero and negative numbers; both callers test for the
  // null pointer.
  return nullptr;
}

}  // namespace

// Code 22 finds its row and gives "Feed rate has not yet been set or is undefined. (error:22)".
std::string ErrorText(int code) {
  const Documented* entry = Find(kErrors, code);
  if (!entry) return fmt::format("An error Grbl does not document (error:{})", code);
  return fmt::format("{} (error:{})", entry->text, code);
}

Alarm AlarmText(int code) {
  const NamedAlarm* entry = Find(kAlarms, code);
  // Both members are filled for an unknown code too: 11 gives the name "Alarm 11" and a
  // description that ends in "(ALARM:11)".
  if (!entry) return {fmt::format("Alarm {}", code), fmt::format("An alarm Grbl does not document (ALARM:{})", code)};
  return {entry->name, fmt::format("{} (ALARM:{})", entry->text, code)};
}

}  // namespace grbl1_codes
