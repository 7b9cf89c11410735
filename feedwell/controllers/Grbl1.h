#pragma once
// The controller for Grbl 1.1 firmware: status reports with fields separated by vertical bars,
// bracket messages that carry the modal state, offsets and probe results, and the real-time
// override bytes for feed and spindle.

#include <string>

#include "feedwell/controllers/Grbl.h"

class Grbl1 : public Grbl {
 public:
  Grbl1();
  Grbl1(BaudRate baudRate, PollInterval pollInterval);

  std::string GetName() const override;
  Capabilities GetCapabilities() const override;
  std::string GetPostProcessorName() const override;
  // 0 resets to 100 %; 10 or more steps by +10 %, above 0 by +1 %, and the same downwards. A step
  // that is not a number sends nothing.
  void AdjustFeedOverride(double step) override;
  void AdjustSpindleOverride(double step) override;

 protected:
  // Grbl 1.1's real-time bytes; a line buffer of 80 bytes with its end.
  FirmwareTextRules TextRules() const override;
  // "error:22" with Grbl's documented text.
  std::string ExplainRefusal(const std::string& reply) const override;
  // Reads every field first, so that a report with a new work coordinate offset derives the
  // other position from that offset. "Hold:n" and "Door:n" are Hold and Door. "Bf:" tells the
  // planner blocks free: the moves held are the most it has shown free at rest less those, and
  // are not known until a report at rest has shown them.
  bool ParseStatusReport(const std::string& reply) override;
  // Bracket messages: "GC:" modal state, "PRB:" probe results, offsets. A probe result counts only
  // while a probe is armed and only when it answers the probe's own line, not an earlier "$#".
  bool ParseOffsetReport(const std::string& reply) override;
  bool ParseModalState(const std::string& reply) override;
  // "ALARM:n", told with Grbl's documented text, "[MSG:Reset to continue]" and the unlock message.
  bool ParseAlarmMessage(const std::string& reply) override;
  // "error:n".
  bool ParseError(const std::string& reply) override;
  bool ParseSetting(const std::string& reply) override;

 private:
  // which: the override whose reset byte the steps follow.
  void SendOverride(RealtimeCommands::Meaning which, double step);
  void ParseModalField(const std::string& words);
  bool ParseProbeField(const std::string& result);

  // The most planner blocks that "Bf:" has shown free at rest: the planner's size, once it was
  // empty (0: none shown yet).
  int plannerBlocks_ = 0;
};
