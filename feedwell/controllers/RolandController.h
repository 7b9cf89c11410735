#pragma once
// The DE-3 milling machine: read and commanded through its device library, and given whole jobs
// as raw print jobs, each spooled on a thread of its own to the print queue named like the device.
// Every operation runs on the GUI thread; a job thread touches only its own job record, and hands
// its result back through a future that Update takes, strictly in start order.

#include <boost/signals2/signal.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "feedwell/controllers/BaseCNCController.h"
#include "feedwell/controllers/RolandSdk.h"

namespace platform {
class IPrintSpooler;
}
namespace roland {
class RolandAPI;
}

// What a job thread owns.
struct RolandSpoolJob {
  // Empty once the job is spooled, else why it failed: the reason goes as text, so that no
  // exception object is shared between the job's thread and the one that reads the result.
  std::promise<std::string> Result;
  std::string PrinterName;
  std::shared_ptr<const JobFile> Job;
  std::string DocumentName;
  std::shared_ptr<platform::IPrintSpooler> Spooler;
};

class RolandController : public BaseCNCController {
 public:
  using FlagSignal = boost::signals2::signal<void(bool on)>;
  using MessageSignal = boost::signals2::signal<void(const std::string& message)>;

  // Both obtain the process's device library binding and raise roland::detail::api_exception
  // when it cannot be made. The first spools through CUPS.
  RolandController();
  explicit RolandController(std::shared_ptr<platform::IPrintSpooler> spooler);
  // Waits a bounded time for running jobs to end.
  ~RolandController() override;

  bool Connect(const std::string& device) override;
  void Disconnect() override;
  void SetOptionFlag(bool flag) override;
  void RunToolpath(std::shared_ptr<const JobFile> job) override;
  void SendCommand(const std::string& line) override;
  void ApplyMachineProperties(const MachineProperties& properties) override;
  void EmergencyStop() override;
  void Pause() override;
  void Resume() override;
  bool IsPaused() const override;
  void MoveTo(const geVector3& target) override;
  void MoveToXY(const geVector2& target) override;
  MotionVerdict Jog(const geVector3& delta) override;
  void JogZ(double dz) override;
  MotionVerdict Home() override;
  void ProbeZ() override;
  void RequestSettings() override;
  void RequestStatus() override;
  bool Update() override;
  void UseWorkCoordinates() override;
  void UseMachineCoordinates() override;
  void SetWorkZero(double x, double y, double z) override;
  void SetWorkZeroXY(double x, double y) override;
  void SetWorkZeroZ(double z) override;
  void SelectCoordinateSystem(int index) override;
  void ZeroPosition() override;
  void ZeroPositionXY() override;
  void ZeroPositionZ() override;
  void SetPosition(double x, double y, double z) override;
  void SetPositionXY(double x, double y) override;
  void SetPositionZ(double z) override;
  void SetTravelLimits() override;
  void SetTravelLimitsXY() override;
  void SetTravelLimitsZ() override;
  void AdjustFeedOverride(double step) override;
  void AdjustSpindleOverride(double step) override;
  std::string GetFirmwareVersion() const override;
  std::string GetPostProcessorName() const override;
  std::string GetName() const override;
  void RequestMachineProperties() override;

  // The device switch (the window's "Laser pointer") changed; raised from Update.
  virtual boost::signals2::connection ConnectDeviceFlagChanged(const FlagSignal::slot_type& f);
  // A job could not be spooled: the message says why, for the user.
  boost::signals2::connection ConnectJobFailed(const MessageSignal::slot_type& f);

  // Sets the device switch, waits a bounded time for the device to report it, then moves back to
  // the work position it had.
  void SetDeviceSwitch(bool on);
  // Straight up to the top of Z, then across to minimum X and maximum Y (the centre of X and Y).
  // Nothing while the device reported no travel limits.
  void MoveToParkPosition();
  void MoveToCentre();
  // The device's operation mode: 1 cut, 2 path preview, 3 area preview, 0 unknown.
  int QueryDeviceState();
  void SetOperationMode(int mode);

  // Millimetres to device units: rounded half away from zero, saturated to 32 bits.
  static std::int32_t ToDeviceUnits(double millimetres);
  // Spools one job; stores the outcome (true, or the exception) into the job's promise.
  static void WriteSpoolerJob(RolandSpoolJob& job);

 private:
  using Clock = std::chrono::steady_clock;

  struct JobThread {
    std::thread Thread;
    std::future<void> Ended;
  };

  bool Usable() const;
  roland::SdkInterface* Sdk() const;
  roland::SdkPoint ClampToLimits(roland::SdkPoint point) const;
  bool MoveDevice(const roland::SdkPoint& target);
  void MoveUpThenTo(std::int32_t x, std::int32_t y);
  void PublishDisconnected();
  void TakeJobResults();
  void JoinEndedJobs();

  FlagSignal DeviceFlagChanged;
  MessageSignal JobFailed;
  Clock::time_point lastUpdate_{};
  roland::SdkPoint minimum_;
  roland::SdkPoint maximum_;
  bool limitsKnown_ = false;
  std::shared_ptr<roland::RolandAPI> api_;
  std::shared_ptr<platform::IPrintSpooler> spooler_;
  std::string deviceName_;
  std::deque<std::future<std::string>> pendingJobs_;
  std::vector<JobThread> jobThreads_;
  bool connected_ = false;
  bool jobRunning_ = false;
  bool switchCache_ = false;
};
