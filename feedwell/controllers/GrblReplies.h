#pragma once
// Reply parsing that the Grbl dialects share. Numbers are read independently of the locale; a
// number that does not convert leaves its field as it was.

#include <boost/regex.hpp>
#include <optional>
#include <string>

#include "feedwell/controllers/GcodeModes.h"
#include "feedwell/controllers/MachineProperties.h"
#include "feedwell/controllers/MachineState.h"
#include "feedwell/controllers/ModesExchange.h"

namespace grbl_replies {

// How the board writes the lengths it reports (its positions, offsets, the probe's result) and the
// feed rate of "$G": in millimetres, or in inches (a minute) once "$13=1" ("report inches"). Its
// settings are in millimetres whatever it. Millimetres until the board has told otherwise, as the
// firmware starts.
struct ReportUnits {
  bool Inches = false;
  double Millimetres(double reported) const;
  geVector3 Millimetres(const geVector3& reported) const;
  GcodeModesReport::FeedUnits FeedUnits() const;
};

// A finite decimal number, nothing else.
bool ParseReplyNumber(const std::string& text, double& value);
// "x,y,z" with exactly three finite numbers.
bool ParseTriple(const std::string& text, geVector3& value);
// Three finite numbers from three consecutive groups of a match, the first at index first.
bool ParseTriple(const boost::smatch& match, int first, geVector3& value);

// "G54:x,y,z" to "G59:..." and "G92:..." searched in the text set their offset triple, in
// millimetres, and "TLO:z" (the tool length offset) is found; the answer of a modes exchange that
// asked, if any, takes the G92 and the tool length offsets. False for any other name ("G28") or
// numbers that do not convert.
bool ParseOffset(const std::string& text, MachineState& state, const ReportUnits& units, ModesExchange::Answer* answer);
// A bracketed word list ("[G0 G54 G17 G21 G90 G94 M0 M5 M9 T0 F500. S0.]") sets the motion mode,
// plane, units and coordinate system it names, and tells the modes it names to the answer of a modes exchange that asked, if any;
// true when the brackets were found.
bool ParseModalWords(const std::string& reply, MachineState& state, ModesExchange::Answer* answer);
// The state word of a status report. Grbl 0.9's, which Smoothie shares: "Idle", "Queue", "Alarm",
// "Run", "Hold", "Home", "Door", "Check". Grbl 1.1's: the same with "Jog" (shown as Queue) in
// place of "Queue", and "Sleep". Nothing for any other word.
std::optional<MachineStateKind> Grbl0StateOfWord(const std::string& word);
std::optional<MachineStateKind> Grbl1StateOfWord(const std::string& word);
// The welcome line "Grbl 1.1h ['$' for help]".
bool IsBanner(const std::string& reply);
// A status report of a machine in check mode, in either dialect: "<Check,MPos:...>" (0.9),
// "<Check|MPos:...>" (1.1). A test of the text alone, so that the streamer's thread may run it.
bool ReportsCheckMode(const std::string& reply);
// What the length of a homing cycle and of a hold's stop follow from: the homing feed and seek
// rates ($24, $25, units a minute), the switches' debounce delay ($26, milliseconds), the pull-off
// distance ($27), and for each axis its travel ($130 to $132), its maximum rate ($110 to $112,
// units a minute) and its acceleration ($120 to $122, units a second squared). Unset until the
// machine has told them.
struct TimingSettings {
  std::optional<double> Feed, Seek, Debounce, PullOff;
  std::optional<double> Travel[3];
  std::optional<double> Rate[3];
  std::optional<double> Acceleration[3];
};

// From a "$n=value" reply matched by the pattern, whose first group is the number and second the
// value: settings 22 (homing, "0" or "1") and 130 to 132 (travel) into the properties, those of the
// timings, and 13 (report inches) into the units. True whenever the pattern matches.
bool ParseSetting(const std::string& reply, const boost::regex& pattern, MachineProperties& properties,
                  TimingSettings& timings, ReportUnits& units);
// A setting that the machine accepted as it was written, taken as the firmware keeps it: settings
// 13 and 22 are on unless the value's whole part is 0; the others as ParseSetting takes them.
void TakeWrittenSetting(int number, double value, MachineProperties& properties, TimingSettings& timings,
                        ReportUnits& units);

}  // namespace grbl_replies
