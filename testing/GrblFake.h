#pragma once
// A Grbl machine on a pseudo-terminal, written from Grbl's public serial interface, for tests
// and the streaming benchmark. It keeps a 128-byte receive buffer and records an overflow, answers
// each line with "ok" or an error, takes the real-time bytes ("?", "!", "~", the soft reset 0x18
// and the 1.1 override bytes) out of the stream at once, and knows "$$", "$G", "$#", "$H", "$X",
// settings, motion in absolute and relative mode, G10 L2, G92, G38.2 probing and alarms, in the
// 0.9 or the 1.1 dialect. Like a board that resets when its port is opened, it greets every open
// of the port with its banner, unless told to behave as a board that does not reset then. While
// held it runs no line. It records every line it took, in order.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testing/PseudoTerminal.h"

class GrblFake {
 public:
  enum class Dialect { Grbl09, Grbl11 };
  static constexpr size_t ReceiveBufferSize = 128;

  struct Axes {
    double x = 0, y = 0, z = 0;
  };

  // An empty banner gives the dialect's own ("Grbl 0.9j ['$' for help]", "Grbl 1.1h ...").
  explicit GrblFake(Dialect dialect, std::string banner = {});
  ~GrblFake();

  GrblFake(const GrblFake&) = delete;
  GrblFake& operator=(const GrblFake&) = delete;

  const std::string& PortName() const { return terminal_.SlaveName(); }

  // Every line taken from the receive buffer, without its line end, in order.
  std::vector<std::string> Lines() const;
  // The real-time bytes, in order.
  std::string RealtimeBytes() const;
  // The number of lines taken when each soft reset arrived.
  std::vector<size_t> ResetsAtLine() const;
  // The number of lines taken when each real-time byte arrived, in the order of RealtimeBytes().
  std::vector<size_t> RealtimeBytesAtLine() const;
  int Opens() const;
  bool Overflowed() const;
  Axes MachinePosition() const;
  int FeedOverride() const;
  int SpindleOverride() const;

  // Waits until the condition, evaluated on the fake's state after each change, holds.
  bool WaitUntil(const std::function<bool()>& condition,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  // Each line takes this long to execute before its "ok" (0: none).
  void SetLineTime(std::chrono::microseconds time);
  // A G38.2 move touches at this machine Z; without one it fails.
  void SetProbeContact(std::optional<double> machineZ);
  // A limit switch fired: the alarm message, and lines are refused until "$X" or "$H".
  void RaiseAlarm();
  // False: a board that does not reset when its port opens (native USB, already running); it
  // greets only after a soft reset. Set before the port is opened.
  void SetGreetsOnOpen(bool greets);
  // The machine is in motion of its own (a job of another sender): it reports Run.
  void SetMoving(bool moving);
  // Pulls the plug: the master side closes and the fake stops.
  void Unplug();

 private:
  void Run();
  void Stop();
  void Send(const std::string& text);
  void OnOpened();
  void TakeBytes(const char* bytes, size_t count);
  void Realtime(unsigned char byte);
  void Reset();
  bool TakeLine(std::string& line);
  void Execute(const std::string& line);
  std::string ExecuteSystemCommand(const std::string& line);
  std::string ExecuteGCode(const std::string& line);
  std::string StatusReport() const;
  std::string OffsetReport() const;
  std::string ModalReport() const;
  std::string SettingsReport() const;
  std::string Error(int code) const;
  std::string Coordinates(const Axes& a) const;
  Axes WorkCoordinateOffset() const;

  const Dialect dialect_;
  const std::string banner_;
  PseudoTerminal terminal_;
  int stopEvent_ = -1;
  int watch_ = -1;
  std::thread thread_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  int opens_ = 0;
  int openNow_ = 0;
  std::string buffer_;
  bool overflowed_ = false;
  std::vector<std::string> lines_;
  std::string realtime_;
  std::vector<size_t> realtimeAtLine_;
  std::vector<size_t> resets_;
  std::chrono::microseconds lineTime_{0};
  std::optional<double> probeContact_;
  bool alarm_ = false;
  bool greetsOnOpen_ = true;
  bool moving_ = false;
  bool hold_ = false;
  bool relative_ = false;
  bool inches_ = false;
  int coordinateSystem_ = 1;
  int feedOverride_ = 100;
  int rapidOverride_ = 100;
  int spindleOverride_ = 100;
  Axes machine_;
  Axes g54_;
  Axes g92_;
  Axes lastProbe_;
  bool lastProbeSucceeded_ = false;
  std::map<int, std::string> settings_;
};
