#pragma once
// A Grbl machine on a pseudo-terminal, written from Grbl's public serial interface, for tests
// and the streaming benchmark. It answers each line with "ok" or an error, and takes the
// real-time bytes out of the stream wherever they arrive, inside comments too, as the firmware
// does: "?", "!", "~" and the soft reset 0x18; Grbl 0.9's safety door "@"; every byte from 0x80
// in Grbl 1.1, which acts on its safety door, jog cancel, overrides, spindle stop and coolant
// toggles and drops the others. A line longer than the firmware's line buffer (79 characters
// without spaces, comments and "/") is refused with error 11. It knows "$$", "$G", "$#", "$H"
// (refused with homing off, or while it moves), "$X", settings, start-up lines ("$N", "$N0="),
// motion in absolute and relative mode, arcs (to their end points), G10 L2 and L20, G92, the tool
// length offset (G43.1 Z, G49; it counts in Z as G92 does), G38.2 and G38.3 probing, G4 dwells
// (answered once over) and alarms, in the 0.9 or the 1.1 dialect. With "$13=1" it reports its
// positions, offsets, the probe's result and the feed rate of "$G" in inches (four decimals; the
// rate in inches a minute, one decimal); its settings stay in millimetres. Its parser keeps the
// modal state as the firmware's does (GcodeParserState): the units (a line's lengths and F in
// inches after G20), the distance mode, the motion mode (G80 among them), the feed rate mode and
// the feed rate (kept in millimetres a minute; in inverse time one for each block), the coordinate
// system (G54 to G59, G53 for its line alone), and refuses what the firmware refuses for them
// (GcodeParserState::GrblRefusal); a program end (M2, M30) sets G1, G90, G94 and G54, keeping units and feed; "$G" tells the
// state, the feed in millimetres a minute; Grbl 1.1's jog ("$J=") takes units and distance mode of
// its own and changes none of it; a reset starts the parser afresh (without a feed rate, the G92
// and tool length offsets gone) and runs the start-up lines. "$C" enters check mode (lines are
// checked, nothing moves) and leaves it with a reset, as "$RST=" restores defaults with one: the
// firmware answers "ok", then starts afresh (Grbl 0.9 and 1.1 alike), dropping what waited in its
// receive buffer and out of check mode. In check mode it refuses jogs and the system commands taken
// only at rest ("error:8"), "$RST=" among them. Its system commands other than "$G", "$C", "$X" and a
// jog are refused ("error:8") while it runs or holds, and taken while it is Idle, also with moves
// planned that have not started; Grbl 1.1's "$SLP" then puts it to sleep and drops them: it
// reports Sleep and takes no line until a reset, after which it starts in Alarm. Its status reports carry the positions
// that the status report mask ($10) asks for: on Grbl 0.9 the machine's (1) and the work
// position (2), both at first; on Grbl 1.1 the machine's (1, at first) or else the work position.
// Like a board that resets
// when its port is opened, it greets every open of the port with its banner, unless told to behave as a
// board that does not reset then. While held it runs no line; a hold in motion takes its time to
// bring the axes to rest, and a reset before they are loses the position and leaves it in Alarm.
// Status queries that arrive together are answered together, in one write. It records every line it
// took, in order.
//
// Its receive buffer is the firmware's serial ring: Grbl 0.9's ring of 128 bytes tells full from
// empty by leaving one slot unused, so it holds 127 bytes; Grbl 1.1's ring has one slot more and
// holds 128. A byte that arrives while the ring is full is dropped without an error, as the
// firmware does; Overflowed() and DroppedBytes() tell. The firmware takes bytes out of the ring
// whenever it is not busy with a line: a line's parse time (before its answer) and the pause after
// it are busy times, during which arriving bytes stay in the ring. The link can be paced like a
// serial line (one byte every ten bit times each way) instead of the pseudo-terminal's speed; the
// answers then reach the host as through a board's USB bridge, in the pieces that have arrived
// each millisecond.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testing/GcodeParserState.h"
#include "testing/PseudoTerminal.h"

class GrblFake {
 public:
  enum class Dialect { Grbl09, Grbl11 };

  struct Axes {
    double x = 0, y = 0, z = 0;
  };

  // An empty banner gives the dialect's own ("Grbl 0.9j ['$' for help]", "Grbl 1.1h ...").
  explicit GrblFake(Dialect dialect, std::string banner = {});
  ~GrblFake();

  GrblFake(const GrblFake&) = delete;
  GrblFake& operator=(const GrblFake&) = delete;

  const std::string& PortName() const { return terminal_.SlaveName(); }
  // The bytes the receive ring holds: 127 for Grbl 0.9, 128 for Grbl 1.1.
  size_t ReceiveBufferSize() const;

  // Every line taken from the receive buffer, without its line end, in order.
  std::vector<std::string> Lines() const;
  size_t LineCount() const;
  // Its thread's name, so that a measurement of this process can leave it out.
  static constexpr const char* ThreadName = "grbl-fake";
  // The real-time bytes, in order.
  std::string RealtimeBytes() const;
  // The number of lines taken when each soft reset arrived.
  std::vector<size_t> ResetsAtLine() const;
  // The number of lines taken when each real-time byte arrived, in the order of RealtimeBytes().
  std::vector<size_t> RealtimeBytesAtLine() const;
  int Opens() const;
  bool Overflowed() const;
  size_t DroppedBytes() const;
  Axes MachinePosition() const;
  // Where the machine stands in the active coordinate system, counting the G92 and tool length
  // offsets, in millimetres.
  Axes WorkPosition() const;
  // What "$G" answers: the parser's modal state, in the dialect's form.
  std::string ModalState() const;
  int FeedOverride() const;
  int SpindleOverride() const;
  // What the real-time bytes did: feed hold, the safety door, the spindle stop and coolant toggles.
  bool Held() const;
  bool DoorOpened() const;
  bool SpindleStopped() const;
  bool FloodCoolant() const;
  bool MistCoolant() const;

  // Waits until the condition, evaluated on the fake's state after each change, holds; the timeout
  // is a plain build's, allowed for this build (testing/Slowdown.h).
  bool WaitUntil(const std::function<bool()>& condition,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  // Each line takes this long to parse and execute before its answer (0: none).
  void SetLineTime(std::chrono::microseconds time);
  // After each answer the firmware takes nothing from the ring for this long (0: none).
  void SetLinePause(std::chrono::microseconds time);
  // Bytes cross the link at the pace of a serial line of this speed, 8N1 (0: at once).
  void SetBaudRate(int baudRate);
  // A probe move (G38.2, G38.3) touches at this machine Z; without one it fails. G38.2 then raises
  // the firmware's alarm: Grbl 1.1's "ALARM:5", after which it answers the probe's line and takes
  // "$X"; Grbl 0.9's "ALARM: Probe fail", after which it answers no line, reports Alarm and takes
  // nothing until a reset, which starts it in Alarm.
  void SetProbeContact(std::optional<double> machineZ);
  // A limit switch fired: the axes stop at once, the alarm message and "Reset to continue"; lines
  // are refused until "$X" or "$H", and a reset asks for them.
  void RaiseAlarm();
  // Homing on or off ($22, off at first): with it off, "$H" is refused (error 5), as it is while
  // the machine moves (error 8).
  void SetHomingEnabled(bool enabled);
  // "$H" fails with this alarm code (0: it succeeds); the firmware then starts again in Alarm.
  void SetHomingAlarm(int code);
  // The homing cycle takes this long (0: none), and answers nothing meanwhile, not even a status
  // query: the queries get one report once it is over, before its "ok".
  void SetHomingTime(std::chrono::microseconds time);
  // The board starts again while the port stays open (its reset button, a power dip): what it
  // had not yet taken is lost, and it greets.
  void Reboot();
  // False: a board that does not reset when its port opens (native USB, already running); it
  // greets only after a soft reset. Set before the port is opened.
  void SetGreetsOnOpen(bool greets);
  // The machine is in motion of its own (a job of another sender): it reports Run.
  void SetMoving(bool moving);
  // Each line that moves the machine keeps it in Run for this long after its answer and after the
  // moves before it, as a machine runs what it has planned (0: it reports Idle at once). Its
  // planner holds the moves of 17 lines (Grbl 0.9) or 15 (1.1): a line that moves waits, answered
  // only once the oldest move of a full planner has run, and status queries are answered
  // meanwhile. Its reports tell the moves held where the status report mask asks for them: Grbl
  // 0.9's "Buf:" ($10 bit 4; "RX:", bit 8), Grbl 1.1's "Bf:" with the blocks free ($10 bit 2).
  void SetMotionTime(std::chrono::microseconds time);
  // A move planned while nothing runs starts this long after its "ok" (0: at once): a status query
  // answered meanwhile says Idle, as Grbl answers a query that waited while it planned the line
  // before it starts the line's cycle.
  void SetMotionStartDelay(std::chrono::microseconds delay);
  // It moves now: it runs what it planned, or a hold is still slowing it down.
  bool InMotion() const;
  // It has planned moves that have not run to their end yet, started or not, or a jog.
  bool HasMovesLeft() const;
  // The line (its number in Lines(), from 1) whose move it runs now, or will run first; 0 for none.
  size_t LineInMotion() const;
  // The rate of the last line that moved the machine, in units a minute: a G0 at the axes' maximum
  // rates ($110-$112), whatever its F word; a G1, G2, G3 or jog at its feed rate, within those.
  std::optional<double> LastMoveRate() const;
  // A feed hold in motion takes this long to bring the axes to rest (0: at once): Grbl 1.1 reports
  // "Hold:1" meanwhile and "Hold:0" after, Grbl 0.9 "Hold" throughout, with the position still
  // changing until then. A cycle start runs on what was left of the motion.
  void SetHoldTime(std::chrono::microseconds time);
  // Grbl 1.1 goes on reporting "Hold:1" once a hold has brought the axes to rest, with the
  // position fixed, as it was seen to do after arcs.
  void SetHoldStuck(bool stuck);
  // The soft resets that came while it moved: each lost the position, raised the firmware's alarm
  // ("ALARM:3", "ALARM: Abort during cycle") and left it in Alarm.
  int ResetsInMotion() const;
  // The board floods the line with messages, as fast as the host reads them, while it still takes
  // and answers lines.
  void SetChatter(bool chatter);
  // The chatter lines written so far.
  size_t ChatterLines() const;
  // A board gone silent: it still takes and runs lines, but nothing it says reaches the host.
  void SetSilent(bool silent);
  // A stalled link: what the board says waits on its way to the host, and arrives once the link
  // runs again (false).
  void SetOutputHeld(bool held);
  // The answer to the line taken as this number (from 1) has a bit flipped on the line: "og".
  void GarbleAnswerOfLine(size_t line);
  // Pulls the plug: the master side closes and the fake stops.
  void Unplug();
  // Its two start-up lines ("$N0=", "$N1="), as stored (upper case, without spaces; empty: none).
  // The firmware runs the block of one as it stores it, and runs them all at each start but one in
  // Alarm (each reset, "$C" leaving check mode, "$RST="), and after a homing cycle ("$H"), each
  // answered ">block:ok" (or its error) before what comes next.
  std::vector<std::string> StartupLines() const;

 private:
  using Clock = std::chrono::steady_clock;
  // What the firmware does: read bytes from the ring into its line, parse a line, or pause.
  enum class Firmware { Reading, Parsing, Pausing };

  void Run();
  void Stop();
  void Wake();
  // Runs every event due by now (bytes reaching the board, the end of busy times); the time of
  // the next one.
  Clock::time_point Advance(Clock::time_point now);
  // Writes the answer bytes whose time has come; the time of the next one.
  Clock::time_point WriteDueOutput(Clock::time_point now);
  // The bytes the host wrote, put on the link at the time they were read.
  void Transmit(const char* bytes, size_t count, Clock::time_point now);
  // The rest run under the mutex, at the time of their event.
  void Arrive(unsigned char byte, Clock::time_point at);
  void ReadRing(Clock::time_point at);
  void FinishBusyTime(Clock::time_point at);
  // How long the line keeps the firmware from its next line beyond its parse time: a homing cycle,
  // a dwell ("G4 P<seconds>", after the moves before it; status queries are answered meanwhile).
  Clock::duration RunTime(const std::string& line, Clock::time_point at);
  // How long the line waits for room in a full planner before it is run (Normalised text).
  Clock::duration PlannerWait(const std::string& text, Clock::time_point at) const;
  // A line of G-code with an axis word that plans moves (not G10, G28, G30, G43, G92).
  static bool PlansMoves(const std::string& text);
  size_t PlannerBlocks() const;
  // The planned moves that have not run yet, the one running included.
  size_t HeldMoves(Clock::time_point at) const;
  void Queue(const std::string& text, Clock::time_point at);
  void OnOpened();
  bool IsRealtimeByte(unsigned char byte) const;
  static bool IsKnownExtendedCommand(unsigned char byte);
  void Realtime(unsigned char byte, Clock::time_point at);
  // A reset: the receive buffer and the parser state are gone, and the banner goes out.
  void Restart(Clock::time_point at);
  void Execute(const std::string& line, Clock::time_point at);
  std::string ExecuteSystemCommand(const std::string& line, Clock::time_point at);
  // Grbl 1.1's "$J=" with these words.
  std::string Jog(const std::string& words, Clock::time_point at);
  std::string ExecuteGCode(const std::string& line);
  // "$N" and "$N<n>=<block>": the start-up lines shown, or one stored once its block has run.
  std::string StartupLineCommand(const std::string& text);
  // Runs the start-up lines, as the firmware does at a start and after a homing cycle.
  void RunStartupLines(Clock::time_point at);
  // The moves of a line that moved the machine from where it was run for the motion time, behind
  // those planned before them.
  void PlanMoves(const Axes& before, Clock::time_point at);
  // The origin of coordinate system 1 (G54) to 6 (G59).
  Axes& CoordinateSystem(int system);
  const Axes& CoordinateSystem(int system) const;
  // The rate of a move between the points at the feed rate (none: a G0).
  double MoveRate(const Axes& from, const Axes& to, std::optional<double> feed) const;
  bool InMotion(Clock::time_point at) const;
  // A jog runs (Grbl 1.1).
  bool Jogging(Clock::time_point at) const;
  // A hold or jog cancel ends the jog once the axes are at rest.
  void CancelJog(Clock::time_point at);
  // It runs its planned moves, having started them.
  bool Running(Clock::time_point at) const;
  // A hold is slowing the axes down.
  bool Stopping(Clock::time_point at) const;
  std::string StatusReport(Clock::time_point at) const;
  std::string OffsetReport() const;
  std::string ModalReport() const;
  std::string SettingsReport() const;
  std::string Error(int code) const;
  // A feedback message: "[MSG:text]" in 1.1, "[text]" in 0.9.
  std::string Message(const std::string& text) const;
  // With "$13=1" the firmware reports its lengths in inches, with four decimals.
  bool ReportsInches() const;
  std::string Length(double millimetres) const;
  std::string Coordinates(const Axes& a) const;
  // The offset of the active coordinate system and G92, or of the one given.
  Axes WorkCoordinateOffset() const;
  Axes WorkCoordinateOffset(int system) const;

  const Dialect dialect_;
  const std::string banner_;
  PseudoTerminal terminal_;
  int stopEvent_ = -1;
  int wakeEvent_ = -1;
  int watch_ = -1;
  std::thread thread_;
  // The fake thread's own: the bytes on their way to the board, each with its arrival time.
  std::deque<std::pair<Clock::time_point, char>> toBoard_;
  Clock::time_point toBoardFree_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  int opens_ = 0;
  int openNow_ = 0;
  std::string ring_;
  std::string line_;
  Firmware firmware_ = Firmware::Reading;
  Clock::time_point busyUntil_;
  // Answer bytes on their way to the host, each with the time it arrives.
  std::deque<std::pair<Clock::time_point, char>> toHost_;
  Clock::time_point toHostFree_;
  size_t dropped_ = 0;
  std::vector<std::string> lines_;
  std::string realtime_;
  std::vector<size_t> realtimeAtLine_;
  std::vector<size_t> resets_;
  std::chrono::microseconds lineTime_{0};
  std::chrono::microseconds linePause_{0};
  std::chrono::nanoseconds byteTime_{0};
  std::optional<double> probeContact_;
  bool alarm_ = false;
  bool greetsOnOpen_ = true;
  bool moving_ = false;
  bool chatter_ = false;
  size_t chatterLines_ = 0;
  bool silent_ = false;
  bool outputHeld_ = false;
  size_t garbledLine_ = 0;
  bool hold_ = false;
  bool door_ = false;
  bool spindleStopped_ = false;
  bool floodCoolant_ = false;
  bool mistCoolant_ = false;
  int homingAlarm_ = 0;
  std::chrono::microseconds homingTime_{0};
  // Until then it answers nothing; a status query that came meanwhile is answered after.
  Clock::time_point deafUntil_;
  bool reportPending_ = false;
  // The firmware starts afresh once the line's answer is out (a failed homing, "$C", "$RST=").
  bool restartPending_ = false;
  bool checkMode_ = false;
  // After Grbl 1.1's "$SLP", until a reset.
  bool sleeping_ = false;
  // After Grbl 0.9's failed probe, until a reset.
  bool probeStuck_ = false;
  std::chrono::microseconds motionTime_{0};
  std::chrono::microseconds startDelay_{0};
  // The planned moves run from the one time to the other.
  Clock::time_point runFrom_;
  Clock::time_point runUntil_;
  // Where the axes were when the planned moves began.
  Axes restFrom_;
  // The planned moves, oldest first, each of one motion time: the number of its line in lines_.
  std::deque<size_t> planned_;
  std::chrono::microseconds holdTime_{0};
  // A hold in motion: when the axes come to rest, and what is left of the motion.
  Clock::time_point stoppingUntil_;
  Clock::duration heldMotion_{0};
  bool holdStuck_ = false;
  int resetsInMotion_ = 0;
  // The jogs taken run until then.
  Clock::time_point jogUntil_;
  std::optional<double> lastRate_;
  GcodeParserState parser_;
  int feedOverride_ = 100;
  int rapidOverride_ = 100;
  int spindleOverride_ = 100;
  Axes machine_;
  Axes g54_;
  // G55 to G59.
  Axes otherSystems_[5];
  Axes g92_;
  // Millimetres, in Z.
  double toolLengthOffset_ = 0;
  Axes lastProbe_;
  bool lastProbeSucceeded_ = false;
  std::map<int, std::string> settings_;
  std::vector<std::string> startupLines_ = std::vector<std::string>(2);
  // After a reset the parser has no feed rate, so that a move at the feed rate without an F word
  // is refused (error 22), as after inverse time gave or dropped one. Until then, after the port
  // opens, a move may go without one, so that a test need not give it.
  bool feedRequired_ = false;
};
