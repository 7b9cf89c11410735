#pragma once
// A TinyG board in JSON mode on a pseudo-terminal: a 254-byte receive buffer from which lines
// are taken a little at a time, an "r" reply with a footer to every line, LF-only line ends, and
// the real-time bytes "!", "~", "%" and the reset 0x18 taken silently, wherever they stand.
// Status reports ("sr") and axis groups ("x", "y", "z") are answered with the board's values;
// everything else is echoed in its reply.

#include <map>
#include <mutex>
#include <string>

#include "testing/PseudoTerminalMachine.h"

class TinyGFake : public PseudoTerminalMachine {
 public:
  static constexpr std::size_t kReceiveBuffer = 254;

  TinyGFake();
  ~TinyGFake() override;

  // The members of the status report that {"sr":""} is answered with, as JSON text.
  void SetStatusReport(const std::string& members);
  // The travel maximum that an axis group reports.
  void SetTravelMax(char axis, int millimetres);

 protected:
  bool IsRealtime(char byte) const override;
  void OnLine(const std::string& line) override;
  void OnRealtime(char byte) override;

 private:
  void Reply(const std::string& result);

  std::mutex mutex_;
  std::string statusReport_;
  std::map<char, int> travelMax_;
};
