#pragma once
// Feedwell's own lines (a jog, a drive-to move, the probe, an origin, a position) are made from the
// machine's modes and leave them as they found them: a job or the console may have left inches,
// incremental distances, inverse time, an arc or no motion mode at all, and the next bare axis line
// of the user's must run as it would have without them. One exchange with the machine carries
// that, a state with its exits named:
// - Queued: it waits until every line before it is answered, so that no earlier report is taken for
//   its answer; then it asks (the firmware's query: "$G", TinyG's values) and is Asked.
// - Asked: it takes only the answers to the lines of its own query, for AnswerSeconds at most. Once
//   they are answered with the modes whole, its own lines go out, after those that let them run
//   whatever is modal (MotionLines::Around), and it is Restoring. Modes not told whole, or not in
//   time, withdraw its lines: they never go out, and the motion's verdict says why.
// - Restoring: once its own lines are answered and the machine is out of Alarm (an alarm of the
//   own lines, such as a probe that touched nothing, refuses every line until it is cleared), the
//   lines that bring the modes back go out, and it is done.
// A reset, a stop or a disconnection drops it with the send queue: a machine that starts afresh
// has its own modes again.
// The lines before it and behind it are its controller's: it tells the controller what to send
// through Firmware, the controller's query and form of the lines.

#include <string>
#include <vector>

#include "feedwell/controllers/GcodeModes.h"
#include "feedwell/controllers/MotionLines.h"
#include "feedwell/controllers/MotionVerdict.h"

class ModesExchange {
 public:
  // The longest the machine may take to answer the query, once it has it.
  static constexpr double AnswerSeconds = 1.0;

  // What the controller tells the exchange of its firmware.
  class Firmware {
   public:
    virtual std::vector<std::string> ModesQuery() const = 0;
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

  // What the exchange does at the front of the send queue.
  struct Step {
    enum class Kind {
      // Nothing yet; the lines behind it wait.
      Wait,
      // Nothing until the machine is out of Alarm; the lines behind it that do not depend on the
      // modes (the firmware's "$" commands, which clear the alarm) may go meanwhile.
      WaitForAlarm,
      // Lines go out now, ahead of everything queued: its query (Asks), or its own lines with those
      // around them; it stays at the front.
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
    // The lines are its query: the answers to them, and to them only, fill its report (ReportFor,
    // with the exchange's serial).
    bool Asks = false;
    // With the own lines (Send): the promise of the motion they make, to be kept when they go out,
    // and the motion mode that cannot be brought back (MotionLines::Around::Lost).
    MotionVerdict::Promise Verdict;
    std::string Lost;
    // With Withdraw: why, as the predicate of a sentence, and the own lines withdrawn.
    std::string Why;
  };

  ModesExchange(const Firmware& firmware, GcodeModesReport::FeedUnits feedUnits, std::vector<OwnLine> lines,
                MotionVerdict::Promise verdict, int serial);

  // allAnswered: every line handed to the streamer has been answered; inAlarm: the machine reports
  // Alarm.
  Step Next(bool allAnswered, bool inAlarm);
  // At each update, with the seconds since the one before.
  void Tick(double elapsedSeconds);
  // The report that the answers to its query fill, while it asks; a line of another exchange, or of
  // one withdrawn, fills none.
  GcodeModesReport* ReportFor(int serial);
  int Serial() const { return serial_; }
  // Its own lines have gone out and the modes are not back yet.
  bool Restoring() const { return phase_ == Phase::Restoring; }

 private:
  enum class Phase { Queued, Asked, Restoring, Done };

  const Firmware& firmware_;
  std::vector<OwnLine> lines_;
  MotionVerdict::Promise verdict_;
  const int serial_;
  GcodeModesReport report_;
  Phase phase_ = Phase::Queued;
  double waited_ = 0.0;
  std::vector<std::string> after_;
};
