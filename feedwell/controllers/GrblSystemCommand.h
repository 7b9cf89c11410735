#pragma once
// A line read as Grbl's system command parser reads it, in Grbl 0.9's and 1.1's dialects: what the
// line does, and in which state the firmware takes it. Every question asked of a "$" line is
// answered from this one reading: whether a job's line waits for the moves or the jog before it
// (GrblRest), whether the board starts afresh or sleeps after it, whether it writes the settings
// (read again once it has) and whether a job from the network may hold it (SettingsWrites).
//
// Why each rule holds, as the firmware dispatches a line:
// - The line is read as the firmware keeps it in its line buffer: white space and every byte up
//   to the space, the block delete "/" and its real-time bytes are dropped, letters are upper case.
//   (The lines read here hold no comments: Feedwell removes them before a line goes out.)
// - A line is a system command when it begins with "$". "$" alone is the help; "$$", "$G", "$C"
//   and "$X" must end there, or the firmware refuses the line. "$G" and "$X" are taken in any
//   state; "$$" is refused while the machine runs or holds; "$C" enters check mode only while the
//   machine is Idle, and leaves it (in check mode nothing moves) with a reset, and which of the two
//   it does is not known when the line is sent.
// - Grbl 1.1's "$J=" jogs. It is taken while Idle or jogging, and refused while the machine runs
//   its moves; during a jog the firmware refuses every G-code line ("error:9"), and answers a
//   status query with Jog until the jog has ended.
// - Every other letter is taken only while Idle or in Alarm, and refused while the machine runs,
//   holds or jogs: "$#", "$H" (in Grbl 1.1 also "$HX", "$HY", "$HZ"; Grbl 0.9 homes whatever
//   follows the "H"), "$I" and "$I=" (the build information written), "$N" and "$N<n>=<line>"
//   (a start-up line written, which the board runs at every start), "$RST=$", "$RST=#" and
//   "$RST=*" (settings, offsets or both restored, with a reset), Grbl 1.1's "$SLP", and a setting
//   written, "$<n>=<value>". Grbl 0.9 has no "$J=" and no "$SLP": it reads the letter as a number,
//   and refuses the line.
// - The numbers after "$" and "$N" are read with the firmware's number reader: a sign, digits and
//   one decimal point, eight digits at most (a further digit before the point counts as a zero),
//   as single-precision floats; the setting or start-up line is that number cut to its whole part.
//   So "$130.0=", "$+130=" and "$0130=" write setting 130, and "$N0.0=" start-up line 0. Which
//   setting a negative number writes follows from the board's compiler and is not known here. A
//   setting above 255 and anything after its value are refused.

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
    Home,
    Jog,
    Sleep,
    Restore,
    WriteSetting,
    WriteStartupLine,
    WriteBuildInformation,
    // A "$" line that the firmware refuses.
    Refused,
  };
  // The states in which the firmware takes the line (a refused line: where it looks at the state
  // before it refuses it).
  enum class Taken { AnyTime, IdleOrJogging, AtRest };

  GrblSystemCommand(std::string_view line, GrblDialect dialect);
  // A byte that the firmware never keeps in a line.
  static bool Drops(char c, GrblDialect dialect);

  Kind What() const { return kind_; }
  Taken WhenTaken() const { return taken_; }
  // WriteSetting: the setting written, unless its number is negative.
  std::optional<int> Setting() const { return setting_; }
  // WriteSetting: the value written, as the firmware reads it.
  float Value() const { return value_; }
  // Restore: what it restores: '$' the settings, '#' the offsets, '*' both.
  char Restored() const { return restored_; }

  // A command that only reads from the machine or acts on it, and writes nothing that it keeps.
  bool OnlyReadsOrActs() const;
  // It writes or restores the settings.
  bool WritesSettings() const;
  // The board may start afresh after its answer: "$C" (when it leaves check mode), "$RST=".
  bool MayRestart() const { return kind_ == Kind::CheckMode || kind_ == Kind::Restore; }

 private:
  Kind kind_ = Kind::None;
  Taken taken_ = Taken::AnyTime;
  std::optional<int> setting_;
  float value_ = 0;
  char restored_ = 0;
};
