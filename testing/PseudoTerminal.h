#pragma once
// A pseudo-terminal pair for tests that need a real serial device: the code under test opens the
// slave by its path, the test plays the device on the master side. Both sides are raw (no echo, no
// line-ending translation).

#include <chrono>
#include <functional>
#include <string>

class PseudoTerminal {
 public:
  PseudoTerminal();
  ~PseudoTerminal();

  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  // The device path to open ("/dev/pts/3").
  const std::string& SlaveName() const { return slaveName_; }
  int MasterFd() const { return master_; }

  // Bytes for the slave side to read.
  void Write(const std::string& bytes);
  // Reads what the slave side wrote until done(everything read so far) holds; false when it does
  // not within the timeout (a plain build's, allowed for this build: testing/Slowdown.h).
  bool ReadUntil(const std::function<bool(const std::string&)>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Everything read so far.
  const std::string& Received() const { return received_; }
  // Pulls the plug: the slave side sees a hang-up.
  void CloseMaster();

 private:
  int master_ = -1;
  std::string slaveName_;
  std::string received_;
};
