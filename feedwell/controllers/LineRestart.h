#pragma once
// The restart of the board that a line may bring about, recorded as the line goes out: what the
// line is, read as the firmware reads it (GrblSystemCommand), whose line it is (a job's tag, or 0
// for a command's), and the board's check mode as the board reads the line. The streamer makes
// the record, and Read is the one reading of it: what the streamer holds back behind the line,
// whether the board's greeting after it is one that a line asked for, and whether a job goes on
// after it all follow from that reading.
//
// Why each rule holds, as Grbl 0.9 and 1.1 run these lines (their system command parser):
// - "$C" toggles check mode, in which the board checks lines and runs nothing. It enters check
//   mode only while Idle, and refuses the line otherwise; it leaves it by answering the line and
//   then resetting itself: it greets afresh with check mode off, its parser started anew. Which of
//   the two a "$C" does follows from the board's check mode as it reads the line. A line that may
//   change it goes out alone (nothing else in flight), so that mode is the one that the board's
//   replies read before it tell: its status reports ("Check" or another state), its greetings
//   (check mode off) and its answers to the lines that changed it. Nothing follows the line until
//   the board has shown what it did: a report, asked for, or its greeting.
// - "$RST=$", "$RST=#" and "$RST=*" restore defaults and reset the board. Like every system
//   command taken only while Idle or in Alarm, they are refused in check mode.
// - A job that entered check mode with a line of its own checks the lines after it; its "$C"
//   that leaves check mode again is the restart it asked for, and its lines after that run for
//   real, as it asked. A job's "$C" that leaves a check mode the job did not enter (one a command
//   or an earlier job entered, or the board was in when Feedwell found it) ends the dry run the
//   user meant: the job's lines after it would move the machine, so none of them goes out.
// - Until the board has told its check mode, a "$C" may do either, and its outcome tells which (a
//   greeting, or a report after its answer); one of a job that turns out to have left check mode
//   left one that the job did not enter.
// - A command's line (the user's) asks for whatever it does.

#include "feedwell/controllers/GrblSystemCommand.h"

class LineRestart {
 public:
  using Kind = GrblSystemCommand::Kind;

  // The board's check mode, as what it said tells it.
  struct CheckMode {
    enum class State { Unknown, Off, On };
    State Now = State::Unknown;
    // On: the tag of the job whose own line entered it; 0 for anyone else.
    int EnteredBy = 0;
  };
  // What the board does once it has accepted the line.
  enum class After {
    Nothing,
    // It checks the lines after it.
    EntersCheckMode,
    // It starts afresh.
    Restart,
    // One of the two, and the greeting, or a report after the answer, tells which.
    RestartOrCheckMode,
  };
  struct Reading {
    // It goes out alone, and nothing follows it until what it did has shown.
    bool GoesAlone = false;
    After Accepted = After::Nothing;
    // A restart after it is the one its sender asked for: a command's, or the job's own. False
    // for a job's "$C" that leaves (or may leave) a check mode the job did not enter.
    bool Asked = false;
  };

  LineRestart() = default;
  LineRestart(Kind kind, int tag, CheckMode mode) : kind_(kind), tag_(tag), mode_(mode) {}

  Kind What() const { return kind_; }
  // The tag of the line: its job's, or 0 for a command's.
  int Tag() const { return tag_; }

  // What the record means; a row for each kind of line and check mode.
  Reading Read() const;

 private:
  Kind kind_ = Kind::None;
  int tag_ = 0;
  // The board's check mode as it reads the line.
  CheckMode mode_;
};
