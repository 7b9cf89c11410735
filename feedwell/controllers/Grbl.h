#pragma once
// What every Grbl-family controller shares (Grbl 0.9 and 1.1, and the Emblaser lasers, whose
// firmware speaks the same protocol): the G-code and "$" commands behind the machine operations,
// the soft reset that serves as emergency stop, the status poll driven by the update timer, the
// character-counting streamer, and the order in which a reply is offered to the parsers. The
// parsers differ between firmware versions and are the concrete classes' own.
//
// Feedwell's own moves, probe, origins and positions are made in millimetres (MotionLines). Grbl
// 1.1 jogs and drives to a place with its jog command ("$J="), which changes no modal state; every
// other of these lines is sent between a "$G", whose answer tells the modes, and the lines that
// bring those modes back.
//
// What the board reports is read in the units it reports in: millimetres, or inches once "$13=1"
// (read with the settings, and taken from every write of it that the board accepts, of a job, the
// console or Feedwell); the published state is in millimetres whatever the board reports in.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "feedwell/controllers/BaseSerialController.h"
#include "feedwell/controllers/GrblExchange.h"
#include "feedwell/controllers/GrblRest.h"
#include "feedwell/controllers/MotionLines.h"
#include "foundation/geometry/geVector3.h"

class Grbl : public BaseSerialCNCController {
 public:
  // A reply that frees a line in Grbl's receive buffer: exactly "ok", or an error.
  static Answer AnswerOf(const std::string& reply);
  // The machine's greeting, which it writes whenever it starts; a test of the text alone, so that
  // the streamer's thread may run it.
  using GreetingTest = bool (*)(const std::string& reply);

  // Seconds between status polls.
  double GetPollInterval() const { return pollInterval_; }

  // Another machine may be on the port: what the last one told of its settings is forgotten, and
  // so is whatever the exchange with it owed (GrblExchange).
  bool Connect(const std::string& port) override;
  void SetOptionFlag(bool flag) override;
  // A command that is one of the machine's real-time bytes goes out at once, ahead of every queued
  // line; the reset byte is the emergency stop. Any other command is checked as job text is, and
  // queued as lines without its comments.
  void SendCommand(const std::string& line) override;
  // Writes steps per unit ($100-$102), the direction invert mask ($3) and each axis's maximum
  // velocity as its maximum rate ($110-$112), and takes over the travel limits.
  void ApplyMachineProperties(const MachineProperties& properties) override;
  // The soft reset, on the same connection: reopening the port would reset a board that resets
  // when its port opens a second time.
  void EmergencyStop() override;
  // Feed hold and cycle start.
  void Pause() override;
  void Resume() override;
  bool IsPaused() const override;
  // Moves and jogs at the move rate (FeedWord), as G1 lines or jogs: Grbl's G0 ignores its F word.
  // A drive-to target is in the active work coordinate system.
  void MoveTo(const geVector3& target) override;
  void MoveToXY(const geVector2& target) override;
  MotionVerdict Jog(const geVector3& delta) override;
  void JogZ(double dz) override;
  MotionVerdict Home() override;
  // Probes 50 mm down from where the machine stands.
  void ProbeZ() override;
  void RequestSettings() override;
  // Sends a status query unless one is unanswered; only while the machine is connected.
  void RequestStatus() override;
  // The answers to the question about a stop whose rest has not shown (GrblExchange): wait on, or
  // reset now; any other question is the running job's.
  void ContinueToolpath(int question) override;
  void StopToolpath(int question) override;
  // From a halt's hold until its reset goes out.
  bool IsStopping() const override;
  void UseWorkCoordinates() override;
  void UseMachineCoordinates() override;
  // The zero and position commands raise their signals once the machine has accepted them. The
  // origin set is that of the active coordinate system, where the given machine coordinates read
  // 0 whatever G92 or tool length offset is in force: the origin line is made from the offsets
  // that a "$#" asked just before it reports.
  void SetWorkZero(double x, double y, double z) override;
  void SetWorkZeroXY(double x, double y) override;
  void SetWorkZeroZ(double z) override;
  void SelectCoordinateSystem(int index) override;
  void SetPosition(double x, double y, double z) override;
  void SetPositionXY(double x, double y) override;
  void SetPositionZ(double z) override;
  void SetTravelLimits() override;
  void SetTravelLimitsXY() override;
  void SetTravelLimitsZ() override;
  std::string GetPostProcessorName() const override;
  void RequestMachineProperties() override;
  // A job whose first system line is "$C", with lines after it, on a machine in check mode: that
  // line takes the machine out of the check mode that the job did not enter, and the lines after
  // it would run for real (LineRestart).
  std::optional<JobRefusal> CheckStart(const std::shared_ptr<const JobFile>& job) const override;

 protected:
  Grbl(BaudRate baudRate, PollInterval pollInterval, GrblDialect dialect);

  char StatusReportMark() const override { return '<'; }

  // Each true when it recognised the reply; they write into the scratch records.
  virtual bool ParseStatusReport(const std::string& reply) = 0;
  virtual bool ParseOffsetReport(const std::string& reply) = 0;
  virtual bool ParseModalState(const std::string& reply) = 0;
  // The greeting (Greeting) sets Connected.
  virtual bool ParseBanner(const std::string& reply);
  virtual bool ParseAlarmMessage(const std::string& reply) = 0;
  virtual bool ParseError(const std::string& reply) = 0;
  virtual bool ParseSetting(const std::string& reply) = 0;

  // The firmware's welcome line: "Grbl 1.1h ['$' for help]".
  virtual GreetingTest Greeting() const;
  // Every "$" line but those that only read or act, read in the board's dialect.
  SettingsWriteFinder SettingsWrites() const override {
    return [dialect = rest_.Dialect()](std::string_view program) { return FindGrblSettingsWrite(program, dialect); };
  }
  // Every status query that goes out is noted, so that its report can be told from earlier ones.
  void SendRealtime(const std::string& bytes, bool silent) override;
  std::unique_ptr<IAsioStreamer> CreateStreamer(IAsioConnector* port) override;
  const MachineRest& Rest() const override { return rest_; }
  // The bytes the firmware's receive buffer holds: the streamer's window.
  virtual int ReceiveBufferBytes() const;
  bool ProcessLine(const std::string& reply, bool& suppressEcho) override;
  bool Tick(double elapsedSeconds) override;
  // Feed hold, then the soft reset once the machine is at rest, or once the user says so when it
  // has not shown that within the hold's bound (GrblExchange).
  void HaltMachine() override;
  // The reset that ends a halt; the lasers switch the laser off after it too.
  virtual void ResetAfterHold();
  bool IsWithholdingLines() const override;

  // Drops everything queued, flushes the streamer, sends the soft reset byte and ends the job
  // stopped.
  void Reset();
  // The alarm that the machine raised: state Alarm, told the user, and the job ends.
  void RaiseAlarm(const std::string& name, const std::string& description);
  // The machine waits in Alarm for what the user must do, and the user is told: a reset ("Reset to
  // continue", after a limit), or homing or "$X" (after a reset, or at start with homing on).
  void AwaitReset();
  void AwaitUnlock();
  // The alarm just raised is the probe's own failure (touchingAtStart: it touched already before it
  // moved; else it touched nothing in its travel, or the firmware does not say which): while the
  // probe of ProbeZ is under way, the user is told what failed and what clears the machine, the
  // unlock or the reset (resetOnly), and with a reset the status says so too (AwaitReset).
  void ProbeFailed(bool touchingAtStart, bool resetOnly);
  // The lasers' emergency stop: the reset on the same connection, then the laser off.
  void StopLaser();
  // The lasers' reset after a halt, then the laser off.
  void ResetLaserAfterHold();
  // The lasers' jog and drive-to move: X and Y only, the laser switched off first. A G1 line or a
  // jog fires the beam at the last power set, and a job or the console may have left it on (M3,
  // M4); a move to a place is never a cut.
  MotionVerdict LaserJogXY(const geVector3& delta);
  void LaserMoveToXY(const geVector2& target);
  // "$G".
  std::vector<std::string> ModesQuery() const override;
  // In the report units the board last told ("$13").
  GcodeModesReport::FeedUnits ModesFeedUnits() const override { return reportUnits_.FeedUnits(); }
  MotionLines::Around ModesAround(const GcodeModes& modes) const override;

  double elapsedSinceStatus_ = 0.0;
  const double pollInterval_;
  bool probing_ = false;
  // The number after "Hold:" or "Door:" in the report being parsed (Grbl 1.1).
  std::optional<int> reportedSubState_;
  // The position that report carries (GrblRest::Report).
  std::optional<geVector3> reportedPosition_;
  // The moves its planner held, where that report tells them.
  std::optional<int> reportedMovesHeld_;
  // How the board reports its lengths and rates ("$13"), as it last told.
  grbl_replies::ReportUnits reportUnits_;
  // The name of the machine's last alarm, for what it asks next; kept until it reports another state.
  std::string alarmName_;
  // The machine accepted a line that writes or restores its settings, in any of the firmware's
  // forms (GrblSystemCommand): they are read again, as the board keeps them, so that the homing and
  // Z controls, the travel limits and the bounds of a homing cycle and of a stop follow the change.
  // Not while a job runs: the firmware refuses "$$" then, and the job's lines would wait behind it.
  bool settingsChanged_ = false;
  GrblRest rest_;

 private:
  // The reset without the job's end: what the machine discards is forgotten here too.
  void SoftReset();
  // The reset byte, with what was handed to the machine forgotten; the queues are kept.
  void SendResetByte();
  void SendStatusQuery();
  // A move of ours at the move rate: Grbl 1.1's jog, or a G-code move that keeps the modes; the
  // lasers switch the laser off before it (laserOff).
  MotionVerdict QueueMove(MotionLines::Distance distance, const MotionLines::Axes& axes, bool laserOff = false);
  // The origin that puts the given machine coordinates at work 0, made in its modes exchange from
  // the offsets in force, which "$#" asks there; "$#" again after it, for the offsets shown.
  void QueueOrigin(const MotionLines::Axes& machine, int confirmations);

  // Carries out the exchange's step of this update.
  void TakeStep(GrblExchange::Step step);
  // What a status report brought about in the exchange.
  void OnReport(GrblExchange::Report report);

  // The greeting, the resets of ours, a restart asked for and a halt: where the exchange with the
  // board stands.
  GrblExchange exchange_;
  const MotionLines motion_{MotionLines::Firmware::Grbl};
};
