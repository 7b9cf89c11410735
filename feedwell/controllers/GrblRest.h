#pragma once
// Whether a Grbl machine is at rest, and whether it owes an answer.
//
// Grbl answers a line once it has planned it, and a status query that waits while it plans a line
// before it starts the line's move: a report of Idle after the last line's answer does not show
// that the machine ran it. A job therefore ends with "G4 P0", a dwell of no time, which Grbl
// answers only once its planner is empty. Two ends come before that answer, and show the same:
// Grbl 1.1 sleeps ("$SLP") only at rest, and then answers no line; a board that starts afresh
// after the job's last line, as it asked ("$C" leaving check mode, "$RST="), holds nothing.
//
// Grbl takes most of its system commands (GrblSystemCommand: "$SLP", "$H", "$#", "$$", "$I", "$N",
// "$RST=", "$C" as it enters check mode, a setting written) only while it is Idle or in Alarm, and
// refuses them ("error:8") while it runs. It reports Idle while moves are planned but not yet
// started, and starts them only once no line waits in its receive buffer: a "$SLP" right behind a
// few moves puts it to sleep before they start, and drops them. So such a line of a job goes out
// only once every line before it has run, behind the same "G4 P0", and once that is answered; so
// does Grbl 1.1's jog ("$J="), which it takes only while Idle or jogging. During a jog Grbl 1.1
// refuses every G-code line ("error:9"), the "G4 P0" too, and reports Jog: there a G-code line, and
// a line taken only at rest, waits until a status report shows rest, read once every line before
// it is answered. The firmware starts a jog before it answers its line and writes its answers in
// order, so such a report was written once the jog had begun; a report of Idle then shows its end.
// "$", "$G" and "$X" are taken at any time.
//
// A homing cycle answers nothing, not even a status query, until it is over; how long it may take
// follows from the machine's settings when it has told them: for each axis, a search of one and a
// half times its travel at the seek rate, then a pull-off and a second approach of five pull-off
// distances each and a last pull-off at the feed rate, with the debounce delay after each move,
// the whole taken twice over. Without the settings, ten minutes.
//
// After a feed hold, the machine is taken as at rest only on evidence: a reset while the hold
// still slows the axes down loses the position (Grbl answers "ALARM:3"), one at rest keeps it.
// The evidence may never come (a board that keeps "Hold:1" with its axes still, reports that carry
// no position), so the wait for it has a bound: an axis stops from its maximum rate at its
// acceleration, so no stop takes longer than the fastest rate at the lowest acceleration; the bound
// is four times that and five seconds for the reports that show it, or a generous minute when the
// machine has not told those settings.
//
// Evidence comes from status reports, and a report tells only of the moment the firmware wrote it.
// The firmware answers queries in order, and those that wait together with one report; so a report
// is taken for the answer to the oldest query still unanswered, or to a later one sent RoundTrip
// before it came, which has surely had its answer by then: never for the answer to a query later
// than its own. A report that answers a query sent before the hold tells nothing of the hold.
//
// Grbl 1.1 says when a hold is complete ("Hold:0"; "Hold:1" while it slows down; the safety door
// likewise: "Door:0" and "Door:1" at rest, "Door:2" and "Door:3" not), and Idle there means it
// had nothing to hold. Grbl 0.9 has no word for it: the position stops changing once the axes are
// at rest. At the end of a deceleration the steps come ever further apart: at 10 mm/s² and 0.01 mm
// a step the last one takes about 45 ms, at a slow 1 mm/s² about 140 ms. Two reports that show the
// same position count only when the later one answers a query sent StillnessSpan after the earlier
// one came, so reports read at once never count. The position compared is the one the report
// carries, never one kept from an earlier report.

#include <chrono>
#include <deque>
#include <optional>

#include "feedwell/controllers/GrblReplies.h"
#include "feedwell/controllers/GrblSystemCommand.h"
#include "feedwell/controllers/MachineRest.h"
#include "feedwell/controllers/MachineState.h"
#include "foundation/geometry/geVector3.h"

class GrblRest : public MachineRest {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds StillnessSpan{250};
  // Longer than a query and its report take on their way, past the firmware's own time: a few
  // milliseconds on a serial line, some tens through a USB bridge.
  static constexpr std::chrono::seconds RoundTrip{1};

  struct Report {
    MachineStateKind State = MachineStateKind::Initializing;
    // Grbl 1.1's number after "Hold:" or "Door:"; none from Grbl 0.9.
    std::optional<int> SubState;
    // The position the report carries: the machine's, else the work position (a board may be set
    // to report only that one); none when it carries neither, and tells nothing of stillness.
    std::optional<geVector3> Position;
  };

  // Grbl 1.1 reports when a hold is complete, sleeps and jogs; Grbl 0.9 does none of these.
  explicit GrblRest(GrblDialect dialect) : dialect_(dialect) {}
  GrblDialect Dialect() const { return dialect_; }

  // Grbl's dwell, "G4 P<seconds>" (S is the spindle speed there).
  double AnswerDelay(std::string_view line) const override { return DwellSeconds(line, "P"); }
  // A homing cycle ("$H", and Grbl 1.1's "$HX" and the like) for as long as it may take.
  double Deafness(std::string_view line) const override;
  std::string_view ClosingLine() const override { return "G4 P0"; }
  bool ShowsJobEnd(MachineStateKind state) const override { return state == MachineStateKind::Sleep; }
  // A line taken only at rest waits for the moves before it, or for the end of a jog; a jog waits
  // for the moves before it; a G-code line for the end of a jog. After a line that makes the
  // firmware run a stored block or its start-up lines, or start afresh (GrblSystemCommand::Then),
  // the machine may run moves, as after a line of G-code.
  Turn TurnOf(std::string_view line, Running running) const override;
  // Grbl 1.1's "$SLP".
  bool PutsToSleep(std::string_view line) const override;
  // A jog, or a line of G-code with an axis word and none of the commands that take axis words
  // without moving (G10, G28, G30, G43, G92, all of whose forms are left out, some of which move).
  bool SurelyMoves(std::string_view line) const override;
  // Grbl counts its planner's blocks in bytes and keeps one free: 254 at most, however it was built.
  std::optional<int> MostMovesHeld() const override { return 254; }
  bool Asleep(MachineStateKind state) const override { return state == MachineStateKind::Sleep; }
  // The longest a homing cycle may take on this machine, in seconds.
  double HomingSeconds() const;
  // How long a hold may take to show that it brought this machine to rest, in seconds.
  double StopSeconds() const;
  // What the machine told of its homing cycle and its motion; forgotten for another machine.
  grbl_replies::TimingSettings& Settings() { return settings_; }
  void ForgetSettings() { settings_ = grbl_replies::TimingSettings(); }

  // A status query went out.
  void QuerySent(Clock::time_point at) { queries_.push_back(at); }
  // The machine started afresh: no query waits for its answer any more.
  void Restarted() { queries_.clear(); }
  // The feed hold went out: from now on, only what answers later queries counts.
  void HoldSent(Clock::time_point at);
  // A status report came (was read) then; true when it shows the machine at rest after the hold.
  bool Reported(const Report& report, Clock::time_point arrived);
  // While a hold is judged: a query sent now can add evidence (on Grbl 0.9, only one asked far
  // enough after the report it is compared with).
  bool WorthAsking(Clock::time_point now) const;

 private:
  // The report, answering a query sent after the hold, shows the machine at rest.
  bool ShowsRest(const Report& report, Clock::time_point asked, Clock::time_point arrived);

  const GrblDialect dialect_;
  grbl_replies::TimingSettings settings_;
  // The times of the queries not answered yet, oldest first.
  std::deque<Clock::time_point> queries_;
  std::optional<Clock::time_point> hold_;
  // Grbl 0.9: the report the next ones are compared with.
  struct Still {
    geVector3 Position;
    Clock::time_point Arrived;
  };
  std::optional<Still> still_;
};
