#pragma once
// A Smoothie motion board: Grbl-style G-code and "$" commands over a serial line, its own reply
// parsers, and a status query every poll interval. A job's progress is counted from the board's
// answers, as for every serial controller. Feedwell's own moves, probe, origins and positions are
// made in millimetres (MotionLines), between a "$G", whose answer tells the modes, and the lines
// that bring those modes back.

#include <memory>
#include <string>
#include <vector>

#include "feedwell/controllers/BaseSerialController.h"
#include "feedwell/controllers/MotionLines.h"

class Smoothie : public BaseSerialCNCController {
 public:
  // 9600 baud, a status query every 0.5 s.
  Smoothie();
  Smoothie(PollInterval pollInterval, BaudRate baudRate);

  // Seconds between status polls.
  double GetPollInterval() const { return pollInterval_; }

  void SetOptionFlag(bool flag) override;
  // A command that is one of the board's real-time bytes ("?", "!", "~") goes out at once; the halt
  // byte is the emergency stop. Any other command is checked as job text is, and queued as lines
  // without its comments.
  void SendCommand(const std::string& line) override;
  void ApplyMachineProperties(const MachineProperties& properties) override;
  // Drops everything queued, halts the board (its reset byte) and ends the job stopped. A stopped
  // job halts it so too (the serial base's HaltMachine): the board offers no feed hold that this
  // controller uses, and the halt is what empties its queue.
  void EmergencyStop() override;
  void Pause() override;
  void Resume() override;
  bool IsPaused() const override;
  // To the absolute target in the active work coordinate system, at the move rate.
  void MoveTo(const geVector3& target) override;
  void MoveToXY(const geVector2& target) override;
  MotionVerdict Jog(const geVector3& delta) override;
  void JogZ(double dz) override;
  MotionVerdict Home() override;
  void ProbeZ() override;
  void RequestSettings() override;
  // The real-time status query, unless the board holds.
  void RequestStatus() override;
  void UseWorkCoordinates() override;
  void UseMachineCoordinates() override;
  // The origin of the active coordinate system where the given machine coordinates read 0,
  // whatever G92 offset is in force: the origin line is made from the offset that a "$#" asked
  // just before it reports.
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
  std::string GetName() const override;
  void RequestMachineProperties() override;

 protected:
  std::unique_ptr<IAsioStreamer> CreateStreamer(IAsioConnector* port) override;
  // The board's real-time bytes; no line length the board is known to refuse.
  FirmwareTextRules TextRules() const override;
  // "M500", "config-set".
  SettingsWriteFinder SettingsWrites() const override { return &FindSmoothieSettingsWrite; }
  bool ProcessLine(const std::string& reply, bool& suppressEcho) override;
  bool Tick(double elapsedSeconds) override;

  char StatusReportMark() const override { return '<'; }

  // Each true when it recognised the reply; they write into the scratch records.
  virtual bool ParseBanner(const std::string& reply);
  bool ParseStatusReport(const std::string& reply);
  bool ParseOffsetReport(const std::string& reply);
  bool ParseModalState(const std::string& reply);
  bool ParseError(const std::string& reply);
  bool ParseSetting(const std::string& reply);
  // "$G".
  std::vector<std::string> ModesQuery() const override;
  // In the units it is in.
  GcodeModesReport::FeedUnits ModesFeedUnits() const override { return GcodeModesReport::FeedUnits::Current; }
  MotionLines::Around ModesAround(const GcodeModes& modes) const override;

 private:
  // The origin that puts the given machine coordinates at work 0, made once "$#" has told the G92
  // offset in force; "$#" again after it, for the offsets shown.
  void QueueOrigin(const MotionLines::Axes& machine, int confirmations);

  double elapsedSinceStatus_ = 0.0;
  const double pollInterval_;
  const MotionLines motion_{MotionLines::Firmware::Smoothie};
};
