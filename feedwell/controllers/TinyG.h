#pragma once
// A TinyG motion board in its JSON mode: every command goes out as one JSON object on one line,
// and every reply line is a JSON object. The board answers each line with an object that carries
// "r"; status reports ("sr") come in those answers and on their own. It runs no toolpaths: it
// serves jogging, moves, homing, zeroing, configuration and single commands. Feedwell's own moves
// are made in millimetres (MotionLines), and so are its origins, travel limits and settings, whose
// lengths and rates the board reads in the units it is in: each goes between the board's modes,
// asked for, and the lines that bring them back.

#include <memory>
#include <string>
#include <vector>

#include "feedwell/controllers/BaseSerialController.h"
#include "feedwell/controllers/MotionLines.h"

class TinyG : public BaseSerialCNCController {
 public:
  // 115200 baud.
  TinyG();

  // A reply that frees a line in the board's receive buffer: a JSON object with "r", refused when
  // the status in its footer ("f": [revision, status, ...]) is not 0.
  static Answer AnswerOf(const std::string& reply);

  void SetOptionFlag(bool flag) override;
  void RunToolpath(std::shared_ptr<const JobFile> job) override;
  // The board's real-time bytes go out at once (its reset as the emergency stop); other text is
  // checked as job text is and queued as G-code, line by line, without its comments.
  void SendCommand(const std::string& line) override;
  void ApplyMachineProperties(const MachineProperties& properties) override;
  // Drops everything queued, then feed hold and queue flush as real-time bytes.
  void EmergencyStop() override;
  // Feed hold and cycle start, as real-time bytes.
  void Pause() override;
  void Resume() override;
  bool IsPaused() const override;
  // To the absolute target in the active work coordinate system, at 2450 mm a minute.
  void MoveTo(const geVector3& target) override;
  void MoveToXY(const geVector2& target) override;
  // Rapids.
  MotionVerdict Jog(const geVector3& delta) override;
  void JogZ(double dz) override;
  MotionVerdict Home() override;
  void ProbeZ() override;
  void RequestSettings() override;
  void RequestStatus() override;
  void UseWorkCoordinates() override;
  void UseMachineCoordinates() override;
  // The origin of the coordinate system the board has selected (its "coor", G54 to G59), where the
  // given machine coordinates read 0 whatever G92 offset is in force: both are asked for first,
  // and the origin made once they are told. None in machine coordinates (G53), or when the board
  // does not tell them in time: the user is told why (CommandRefused).
  void SetWorkZero(double x, double y, double z) override;
  void SetWorkZeroXY(double x, double y) override;
  void SetWorkZeroZ(double z) override;
  void SelectCoordinateSystem(int index) override;
  void ZeroPosition() override;
  void ZeroPositionXY() override;
  void ZeroPositionZ() override;
  void SetTravelLimits() override;
  void SetTravelLimitsXY() override;
  void SetTravelLimitsZ() override;
  std::string GetPostProcessorName() const override;
  std::string GetName() const override;
  Capabilities GetCapabilities() const override;
  // The connection set-up, then one update.
  void RequestMachineProperties() override;

  // Free planner slots on the board as its replies tell (nothing consults it).
  int PlannerEstimate() const { return plannerEstimate_; }
  bool OptionFlag() const { return optionFlag_; }

 protected:
  std::unique_ptr<IAsioStreamer> CreateStreamer(IAsioConnector* port) override;
  // The board's real-time bytes.
  FirmwareTextRules TextRules() const override;
  // "$<name>=<value>".
  SettingsWriteFinder SettingsWrites() const override { return &FindTinyGSettingsWrite; }
  bool ProcessLine(const std::string& reply, bool& suppressEcho) override;
  bool Tick(double elapsedSeconds) override;
  // The units, distance mode, motion mode, feed rate and feed rate mode, each asked for alone.
  std::vector<std::string> ModesQuery() const override;
  // In the units it is in.
  GcodeModesReport::FeedUnits ModesFeedUnits() const override { return GcodeModesReport::FeedUnits::Current; }
  // Those of MotionLines, each in a {"gc": code} object.
  MotionLines::Around ModesAround(const GcodeModes& modes) const override;

 private:
  // Queues one JSON object line after every queued line, whose acceptance raises the
  // confirmations' signals; an empty text (an object that could not be written) queues nothing.
  void QueueObject(const std::string& object, int confirmations = 0);
  // The object {"gc": code}.
  void QueueCode(const std::string& code, int confirmations = 0);
  // Objects whose lengths and rates are millimetres: read so, and the modes put back after them.
  // An empty object (one that could not be written) is left out.
  void QueueInMillimetres(const std::vector<OwnLine>& objects);
  // The objects behind "G21".
  std::vector<OwnLine> InMillimetres(const std::vector<OwnLine>& objects) const;
  // The origin at which the given machine coordinates read 0, made in its modes exchange from the
  // coordinate system and the G92 offset that "coor" and "g92" ask there behind "G21".
  void QueueOrigin(const MotionLines::Axes& machine, int confirmations);

  int plannerEstimate_ = 28;
  bool optionFlag_ = false;
  const MotionLines motion_{MotionLines::Firmware::TinyG};
};
