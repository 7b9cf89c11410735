#pragma once
// Feedwell's own lines (a jog, a drive-to move, the probe, an origin, a position) are made from the
// machine's modes and leave them as they found them: a job or the console may have left inches,
// incremental distances, inverse time, an arc or no motion mode at all, and the next bare axis line
// of the user's must run as it would have without them. Some are made from more of the machine's
// state as well: an origin counts the offsets the firmware puts on top of it (its G92 and tool
// length offsets) in the coordinate system that is active, which a job or the console may have
// changed since they were last read. One exchange with the machine carries that, a state with its
// exits named:
// - Queued: it waits until every line before it is answered, so that no earlier report is taken for
//   its answer; then it asks (the lines that ask what its own lines are made from, if any, then the
//   firmware's modes query: "$G", TinyG's values) and is Asked.
// - Asked: it takes only the answers to the lines it asked (its Answer), for AnswerSeconds at most.
//   Once they are all answered with the modes whole, its own lines are made (when they are made
//   from the answer) and go out, after those that let them run whatever is modal
//   (MotionLines::Around), and it is Restoring. Own lines made from what can be asked only with a
//   mode changed (TinyG tells its G92 offset in millimetres only in G21) first ask that among the
//   lines around them, and it is AskedWithin.
// - AskedWithin: as Asked, for that answer alone; then its own lines go out, or are withdrawn, and
//   it is Restoring either way, since the modes have changed.
// - Restoring: once its own lines are answered and the machine is out of Alarm (an alarm of the
//   own lines, such as a probe that touched nothing, refuses every line until it is cleared), the
//   lines that bring the modes back go out, and it is done.
// Modes not told whole, an answer not in time, or lines that cannot be made from the answer (it
// lacks what they need, or the machine is in a state where they cannot be) withdraw the own lines:
// they never go out, and the motion's verdict says why.
// A reset, a stop or a disconnection drops it with the send queue: a machine that starts afresh
// has its own modes again.
// The lines before it and behind it are its controller's: it tells the controller what to send
// through Firmware, the controller's query and form of the lines.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "feedwell/controllers/GcodeModes.h"
#include "feedwell/controllers/MotionLines.h"
#include "feedwell/controllers/MotionVerdict.h"
#include "foundation/geometry/geVector3.h"

class ModesExchange {
 public:
  // The longest the machine may take to answer what it asked, once it has it (each time it asks).
  static constexpr double AnswerSeconds = 1.0;

  // What the controller tells the exchange of its firmware.
  class Firmware {
   public:
    virtual std::vector<std::string> ModesQuery() const = 0;
    // How the firmware tells its feed rate among its modes now (Grbl follows its report units).
    virtual GcodeModesReport::FeedUnits ModesFeedUnits() const = 0;
    // The lines around Feedwell's own in the firmware's form.
    virtual MotionLines::Around ModesAround(const GcodeModes& modes) const = 0;

   protected:
    ~Firmware() = default;
  };

  // One of Feedwell's own lines, and what its acceptance confirms (the controller's flags).
  struct OwnLine {
    std::string Text;
    int Confirmations = 0;
  };

  // What the answers to the lines it asked tell, and only those: the parsers fill it
  // (BaseSerialCNCController::ModesAnswered).
  struct Answer {
    explicit Answer(GcodeModesReport::FeedUnits feedUnits) : Modes(feedUnits) {}
    GcodeModesReport Modes;
    // The G92 offset, in millimetres, or in the units of the moment where the firmware tells it so
    // (TinyG).
    std::optional<geVector3> G92;
    // The tool length offset in Z, millimetres (Grbl's G43.1).
    std::optional<double> ToolLength;
    // The coordinate system in force as the firmware numbers it (TinyG's "coor": 0 for G53, 1 to 6
    // for G54 to G59).
    std::optional<int> CoordinateSystem;
  };

  // The own lines made from an answer, or why they cannot be, as the predicate of a sentence ("the
  // machine did not tell its G92 offset").
  struct Made {
    std::vector<OwnLine> Lines;
    std::string Why;
  };
  // Own lines made from what the machine tells just before them: the lines of Asking, which change
  // nothing, go out ahead of the modes query; those of AskingWithin, which may change a mode, once
  // the modes are told, after the lines that let the own lines run. Make makes the own lines once
  // every line asked is answered and the modes are whole. Asked names what those lines ask, as the
  // object of "the machine did not tell" ("its G92 offset"); Withdrawn tells the user that the own
  // lines never went out, before why ("The origin was not set").
  struct Making {
    std::vector<std::string> Asking;
    std::vector<std::string> AskingWithin;
    std::string Asked;
    std::function<Made(const GcodeModes& modes, const Answer& answer)> Make;
    std::string Withdrawn;
  };

  // What the exchange does at the front of the send queue.
  struct Step {
    enum class Kind {
      // Nothing yet; the lines behind it wait.
      Wait,
      // Nothing until the machine is out of Alarm; the lines behind it that do not depend on the
      // modes (the firmware's "$" commands, which clear the alarm) may go meanwhile.
      WaitForAlarm,
      // Lines go out now, ahead of everything queued: what it asks (Asks), or its own lines with
      // those around them; it stays at the front.
      Send,
      // Its own lines never go out: Why says why.
      Withdraw,
      // The last lines go out now (those that bring the modes back), and it is done.
      Finish,
      // Done: its asker withdrew it before its own lines went out.
      Drop,
    };
    Kind What = Kind::Wait;
    std::vector<OwnLine> Lines;
    // The lines ask: the answers to them, and to them only, fill its answer (AnswerFor, with the
    // exchange's serial).
    bool Asks = false;
    // With the own lines (Send): the promise of the motion they make, to be kept when they go out,
    // and the motion mode that cannot be brought back (MotionLines::Around::Lost).
    MotionVerdict::Promise Verdict;
    std::string Lost;
    // With Withdraw: why, as the predicate of a sentence; the own lines withdrawn (none when they
    // were to be made from the answer); and the sentence that tells the user, without why
    // ("Feedwell's line "…" was not sent").
    std::string Why;
    std::string Withdrawn;
  };

  ModesExchange(const Firmware& firmware, std::vector<OwnLine> lines, MotionVerdict::Promise verdict, int serial);
  ModesExchange(const Firmware& firmware, Making making, MotionVerdict::Promise verdict, int serial);

  // allAnswered: every line handed to the streamer has been answered; inAlarm: the machine reports
  // Alarm.
  Step Next(bool allAnswered, bool inAlarm);
  // At each update, with the seconds since the one before.
  void Tick(double elapsedSeconds);
  // The answer that the replies to what it asked fill, while it asks; a line of another exchange,
  // or of one withdrawn, fills none.
  Answer* AnswerFor(int serial);
  int Serial() const { return serial_; }
  // It has changed the modes (its own lines, or what it asks among them, have gone out), and they
  // are not back yet.
  bool Restoring() const { return phase_ == Phase::AskedWithin || phase_ == Phase::Restoring; }

 private:
  enum class Phase { Queued, Asked, AskedWithin, Restoring, Done };

  // Its lines asked are answered with the modes whole: its own lines go out, or what it asks
  // among them.
  Step Answered(const GcodeModes& modes);
  // Its own lines are made, when they are made from the answer, and go out after before.
  Step SendOwnLines(const GcodeModes& modes, std::vector<std::string> before);
  // What it waits to be told, as the object of "the machine did not tell".
  std::string Unanswered() const;
  // Withdraws its own lines: the step that tells why. The modes are put back when they have
  // changed.
  Step Withdraw(std::string why);

  const Firmware& firmware_;
  std::vector<OwnLine> lines_;
  // Set when the own lines are made from the answer.
  std::optional<Making> making_;
  MotionVerdict::Promise verdict_;
  const int serial_;
  // Made as it asks, in the feed units of that moment.
  std::optional<Answer> answer_;
  // The modes told, while it asks among its own lines.
  std::optional<GcodeModes> modes_;
  Phase phase_ = Phase::Queued;
  double waited_ = 0.0;
  std::vector<std::string> after_;
};
