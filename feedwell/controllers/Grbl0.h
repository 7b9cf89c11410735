#pragma once
// The controller for Grbl 0.x firmware: comma-separated status reports in angle brackets, offset
// reports, the modal state in square brackets, the welcome banner, the alarm message, error
// replies and "$" settings.

#include <string>

#include "feedwell/controllers/Grbl.h"

class Grbl0 : public Grbl {
 public:
  Grbl0();
  Grbl0(BaudRate baudRate, PollInterval pollInterval);

  std::string GetName() const override;
  std::string GetPostProcessorName() const override;

 protected:
  // Grbl 0.x's serial ring of 128 tells full from empty by leaving one slot unused: it holds 127
  // bytes, and drops, without an error, a byte that arrives when it is full.
  int ReceiveBufferBytes() const override;
  // Grbl 0.9's real-time bytes; a line buffer of 80 bytes with its end.
  FirmwareTextRules TextRules() const override;
  // "<State,MPos:x,y,z,WPos:x,y,z,...>": a position the report does not carry, or whose numbers
  // do not convert, keeps its value; other fields are passed over.
  bool ParseStatusReport(const std::string& reply) override;
  bool ParseOffsetReport(const std::string& reply) override;
  bool ParseModalState(const std::string& reply) override;
  // "ALARM: Hard limit", "[Reset to continue]" and the unlock message.
  bool ParseAlarmMessage(const std::string& reply) override;
  bool ParseError(const std::string& reply) override;
  bool ParseSetting(const std::string& reply) override;
};
