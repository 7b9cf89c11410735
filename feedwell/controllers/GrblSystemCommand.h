#pragma once
// A line read as Grbl's system command parser reads it, in Grbl 0.9's and 1.1's dialects: what the
// line does, in which state the firmware takes it, what it runs once it has answered it, and what
// it writes that the board keeps. Every question asked of a "$" line is answered from this one
// reading and its one table, a row for each kind of line: whether a job's line waits for the moves
// or the jog before it, and whether the lines after it wait for what it runs (GrblRest), whether
// the board starts afresh or sleeps after it (LineRestart, GrblRest), whether it writes the
// settings (read again once it has) and whether a job from the network may hold it
// (SettingsWrites).
//
// Why each rule holds, as the firmware dispatches a line:
// - The line is read as the firmware keeps it in its line buffer: white space and every byte up
//   to the space, the block delete "/" and its real-time bytes are dropped, letters are upper case.
//   (The lines read here hold no comments: Feedwell removes them before a line goes out.)
// - A line is a system command when it begins with "$". "$" alone is the help; "$$", "$G", "$C"
//   and "$X" must end there, or the firmware refuses the line. "$G" and "$X" are taken in any
//   state; "$$" is refused while the machine runs or holds; "$C" enters check mode only while the
//   machine is Idle, and leaves it (in check mode nothing moves) with a reset, and which of the two
//   it does is not known when the line is sent. "$X" unlocks without running the start-up lines.
// - Grbl 1.1's "$J=" jogs. It is taken while Idle or jogging, and refused while the machine runs
//   its moves; during a jog the firmware refuses every G-code line ("error:9"), and answers a
//   status query with Jog until the jog has ended.
// - Every other letter is taken only while Idle or in Alarm, and refused while the machine runs,
//   holds or jogs: "$#", "$H" (in Grbl 1.1 also "$HX", "$HY", "$HZ", one axis; Grbl 0.9 homes
//   every axis whatever follows the "H"), "$I" and "$I=" (the build information written), "$N"
//   and "$N<n>=<line>" (a start-up line written), "$RST=$", "$RST=#" and "$RST=*" (settings,
//   offsets or both restored, with a reset), Grbl 1.1's "$SLP", and a setting written,
//   "$<n>=<value>". Grbl 0.9 has no "$J=" and no "$SLP": it reads the letter as a number, and
//   refuses the line.
// - What runs after the answer: both dialects run the block of "$N<n>=<line>" as they store it
//   (its moves are planned like any line's), run the start-up lines at every start but one in
//   Alarm (so after each reset: "$C" leaving check mode, "$RST="), and after a homing cycle of every
//   axis ("$H"; not after Grbl 1.1's "$HX"); the homing cycle itself is over before its answer.
// - The numbers after "$" and "$N" are read with the firmware's number reader: a sign, digits and
//   one decimal point, eight digits at most (a further digit before the point counts as a zero),
//   as single-precision floats; the setting or start-up line is that number cut to its whole part.
//   So "$130.0=", "$+130=" and "$0130=" write setting 130, and "$N0.0=" start-up line 0. Which
//   setting a negative number writes follows from the board's compiler and is not known here. A
//   setting above 255 and anything after its value are refused.
// - A line that the firmware refuses is taken as one taken only at rest: waiting for rest, it
//   meets the firmware's refusal for what it is, never a refusal for the state it came in.

#include <optional>
#include <string_view>

enum class GrblDialect { Grbl09, Grbl11 };

class GrblSystemCommand {
 public:
  enum class Kind {
    None,  // no system command: G-code, or nothing
    Help,
    ViewSettings,
    ViewParameters,
    ViewParserState,
    ViewBuildInformation,
    ViewStartupLines,
    CheckMode,
    Unlock,
    Home,      // every axis
    HomeAxis,  // Grbl 1.1's "$HX" and the like
    Jog,
    Sleep,
    RestoreSettings,  // "$RST=$"
    ClearParameters,  // "$RST=#"
    RestoreAll,       // "$RST=*"
    WriteSetting,
    WriteStartupLine,
    WriteBuildInformation,
    // A "$" line that the firmware refuses.
    Refused,
  };
  // The states in which the firmware takes the line.
  enum class Taken { AnyTime, IdleOrJogging, AtRest };
  // What the firmware runs once it has answered the line.
  enum class Then {
    Nothing,
    Jog,
    // The block of the start-up line that it stores, as it stores it.
    StoredBlock,
    // Its start-up lines.
    StartupLines,
    // It may start afresh, and then runs its start-up lines.
    Restart,
    // It sleeps until a reset.
    Sleep,
  };
  // What the line writes that the board keeps.
  enum class Writes { Nothing, Settings, Parameters, StartupLine, BuildInformation, Everything };

  GrblSystemCommand(std::string_view line, GrblDialect dialect);
  // A byte that the firmware never keeps in a line.
  static bool Drops(char c, GrblDialect dialect);

  Kind What() const { return kind_; }
  // The kind's row of the table.
  Taken WhenTaken() const;
  Then Afterwards() const;
  Writes Written() const;
  // WriteSetting: the setting written, unless its number is negative.
  std::optional<int> Setting() const { return setting_; }
  // WriteSetting: the value written, as the firmware reads it.
  float Value() const { return value_; }

  // A command that only reads from the machine or acts on it, and writes nothing that it keeps.
  bool OnlyReadsOrActs() const { return kind_ != Kind::None && kind_ != Kind::Refused && Written() == Writes::Nothing; }
  // It writes or restores the settings.
  bool WritesSettings() const { return Written() == Writes::Settings || Written() == Writes::Everything; }
  // What the firmware runs after its answer may move the machine: the lines after it wait for it
  // as they wait for moves.
  bool MayMoveAfterwards() const;

 private:
  Kind kind_ = Kind::None;
  std::optional<int> setting_;
  float value_ = 0;
};
