#pragma once
// The state of a simulated DE-3 machine and of its device library. The library that the binding
// loads (libde3sim.so) answers every interface call from here; this state lives in a library of
// its own that tests link, so a test can set the machine up before the device library is loaded,
// watch what the controller asked of it, and count how often the device library was loaded.
// All operations are safe from any thread.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "feedwell/controllers/RolandSdk.h"

namespace de3sim {

// The interface calls, for failure injection and call counts.
enum class Call {
  GetVersion, Open, Close, GetStatus, GetModelName, GetFirmwareVersion, GetPosition, GetLimits,
  GetOrigin, SetOrigin, Stop, MoveTo, GetDeviceCount, GetDeviceName, GetSwitch, SetSwitch,
  GetOperationMode, SetOperationMode,
};

struct Move {
  roland::SdkPoint Target;
  std::int32_t Feed = 0;
};

class Simulator {
 public:
  // A switch delay with which a requested switch value never takes effect.
  static constexpr std::chrono::milliseconds kNever = std::chrono::milliseconds::max();

  static Simulator& Instance();

  // Back to a fresh machine; the load count is kept.
  void Reset();

  // Library set-up, read when the factory or the version is asked for.
  void SetVersion(const std::string& version);
  void SetNullFactory(bool null);
  bool NullFactory() const;
  // The device library increments this each time it is mapped into the process.
  void NoteLoaded();
  int LoadCount() const;

  // Machine set-up.
  void SetDevices(const std::vector<std::string>& names);
  void SetStatus(std::int32_t flags);
  void SetPosition(const roland::SdkPoint& position);
  void SetOrigin(const roland::SdkPoint& origin);
  void SetLimits(const roland::SdkPoint& minimum, const roland::SdkPoint& maximum);
  void SetNoLimits();
  void SetSwitchDelay(std::chrono::milliseconds delay);
  void SetOperationMode(std::uint8_t mode);
  // A failing call answers false (a device count of 0) and changes nothing.
  void Fail(Call call, bool fail = true);

  // What the controller did.
  int CallCount(Call call) const;
  bool IsOpen() const;
  std::string OpenDevice() const;
  roland::SdkPoint Position() const;
  roland::SdkPoint Origin() const;
  std::vector<Move> Moves() const;
  bool Switch() const;
  std::uint8_t OperationMode() const;

  // The interface calls, made by the device library.
  std::string GetVersion();
  bool Open(const char* name);
  bool Close();
  bool GetStatus(std::int32_t& flags, std::int32_t& second);
  bool GetModelName(char* buffer, std::int32_t size);
  bool GetFirmwareVersion(char* buffer, std::int32_t size);
  bool GetPosition(roland::SdkPoint& position);
  bool GetLimits(roland::SdkPoint& minimum, roland::SdkPoint& maximum);
  bool GetOrigin(roland::SdkPoint& origin);
  bool ApplyOrigin(const roland::SdkPoint& origin);
  bool Stop();
  bool MoveTo(const roland::SdkPoint& target, std::int32_t feed);
  std::int32_t GetDeviceCount();
  bool GetDeviceName(std::int32_t index, char* buffer, std::int32_t size);
  bool GetSwitch(bool& on);
  bool RequestSwitch(bool on);
  bool GetOperationMode(std::uint8_t& mode);
  bool RequestOperationMode(std::int32_t mode);

 private:
  using Clock = std::chrono::steady_clock;

  Simulator();
  // Counts the call; false when it is set to fail. Called with the mutex held.
  bool Enter(Call call);
  void ApplyPendingSwitch();

  mutable std::mutex mutex_;
  int loads_ = 0;
  std::string version_;
  bool nullFactory_ = false;
  std::vector<std::string> devices_;
  bool open_ = false;
  std::string openDevice_;
  std::int32_t status_ = 0;
  roland::SdkPoint position_;
  roland::SdkPoint origin_;
  bool limitsKnown_ = true;
  roland::SdkPoint minimum_;
  roland::SdkPoint maximum_;
  std::vector<Move> moves_;
  bool switch_ = false;
  bool switchPending_ = false;
  bool pendingValue_ = false;
  Clock::time_point switchAt_;
  std::chrono::milliseconds switchDelay_{0};
  std::uint8_t mode_ = 0;
  std::set<Call> failing_;
  std::vector<int> counts_;
};

}  // namespace de3sim
