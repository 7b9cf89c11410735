/*
 * Drives the device through two separate paths: the library's interface for state, moves and
 * origins, and a print spooler for whole jobs. Connect opens the device and reads its limits;
 * after that Update has to be called again and again, as it polls the device, publishes its state
 * and collects what the job threads have left. RunToolpath gives each job a thread that works on
 * its own record and answers through a future, so signals about a job's outcome are raised from
 * Update and not from that thread. Positions sent to the library are whole thousandths of a
 * millimetre in machine coordinates, held within the limits when these are known.
 */
#include "feedwell/controllers/RolandController.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <spdlog/logger.h>

#include "feedwell/controllers/RolandAPI.h"
#include "foundation/logging/utLogging.h"
#include "platform/spooler/CupsPrintSpooler.h"
#include "support/function/utFunction.h"

namespace {

constexpr char kDocumentName[] = "Feed-well";
constexpr std::chrono::seconds kSwitchBound{3};
constexpr std::chrono::milliseconds kSwitchPoll{100};
constexpr std::chrono::seconds kJobJoinBound{5};
constexpr std::uint64_t kSpoolBlockBytes = 1 << 20;

// Casting a double beyond the integer's range is undefined, so such values stop at the nearer
// bound: 3e9 gives 2147483647. NaN fails both comparisons and has to be caught before them.
std::int32_t Saturate(double value) {
  if (std::isnan(value)) return 0;
  if (value <= std::numeric_limits<std::int32_t>::min())
    return std::numeric_limits<std::int32_t>::min();
  if (value >= std::numeric_limits<std::int32_t>::max())
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

// A sum of device units that cannot overflow.
std::int32_t Add(std::int32_t a, std::int32_t b) {
  // A double holds the sum of two 32-bit integers exactly, so only Saturate can alter it:
  // 2147483647 + 1 stays 2147483647.
  return Saturate(static_cast<double>(a) + static_cast<double>(b));
}

bool Finite(std::initializer_list<double> values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// 12500 units are 12.5 mm; dividing by a double keeps the fraction.
double ToMillimetres(std::int32_t units) { return units / 1000.0; }

// Text that the library wrote into a 256-byte buffer, or "UNKNOWN" when the call failed.
template <typename Call>
std::string ReadText(Call call) {
  char buffer[256] = {};
  if (!call(buffer, static_cast<std::int32_t>(sizeof(buffer)))) return "UNKNOWN";
  // Text that fills the whole buffer without a terminator still ends inside it.
  buffer[sizeof(buffer) - 1] = '\0';
  return buffer;
}

void LogError(const std::string& message) {
  if (auto log = utGetCategoryLogger("Roland")) log->error("{}", message);
}

}  // namespace

RolandController::RolandController()
    : RolandController(std::make_shared<platform::CupsPrintSpooler>()) {}

RolandController::RolandController(std::shared_ptr<platform::IPrintSpooler> spooler)
    : api_(roland::RolandAPI::Get()), spooler_(std::move(spooler)) {}

RolandController::~RolandController() {
  // One deadline serves all the threads, so the waiting here is bounded by about five seconds in
  // total, however many jobs still run. Each thread must be joined or detached, because destroying
  // a joinable std::thread ends the program.
  const Clock::time_point deadline = Clock::now() + kJobJoinBound;
  for (JobThread& job : jobThreads_) {
    if (job.Ended.wait_until(deadline) == std::future_status::ready) {
      job.Thread.join();
    } else {
      // The job keeps its own record and spooler, so it may safely finish on its own.
      LogError("A spooler job is still running; leaving it to finish");
      job.Thread.detach();
    }
  }
}

roland::SdkInterface* RolandController::Sdk() const { return api_->Sdk(); }

// connected_ tells that Connect opened the device, the state's flag that the device still answers.
// A failed status query publishes a disconnected state but leaves connected_ alone, so commands
// are ignored while Update goes on polling.
bool RolandController::Usable() const { return connected_ && currentState_.Connected; }

bool RolandController::Connect(const std::string& device) {
  // Whatever was open is closed first, so a failed opening leaves the controller disconnected and
  // not on the earlier device.
  Disconnect();
  const bool opened = Sdk()->SdkOpen(device.c_str());
  api_->SetOpen(opened);
  if (opened) {
    deviceName_ = device;
    connected_ = true;
    RequestMachineProperties();
  }
  return opened;
}

void RolandController::Disconnect() {
  connected_ = false;
  // When the close fails, the binding stays marked as open, and its destructor then tries again.
  api_->SetOpen(!Sdk()->SdkClose());
  deviceName_.clear();
  jobRunning_ = false;
  PublishDisconnected();
}

void RolandController::PublishDisconnected() {
  MachineState state = currentState_;
  state.Connected = false;
  UpdateMachineState(state);
}

void RolandController::RequestMachineProperties() {
  MachineProperties properties;
  properties.ReservedValue1 = properties.ReservedValue2 = properties.ReservedValue3 = -1.0;
  properties.ReservedCount = -1;

  roland::SdkPoint minimum;
  roland::SdkPoint maximum;
  limitsKnown_ = Sdk()->SdkGetLimits(minimum, maximum);
  // Limits that could not be read become zeros, which are also published as the travel.
  // limitsKnown_ tells them from real ones and must be asked before they are used for a move.
  minimum_ = limitsKnown_ ? minimum : roland::SdkPoint{};
  maximum_ = limitsKnown_ ? maximum : roland::SdkPoint{};
  const std::int32_t minima[] = {minimum_.X, minimum_.Y, minimum_.Z};
  const std::int32_t maxima[] = {maximum_.X, maximum_.Y, maximum_.Z};
  // The axes are indexed in the order X, Y, Z of the two arrays above, whose three entries
  // AxisCount must not exceed.
  for (int axis = 0; axis < MachineProperties::AxisCount; ++axis) {
    properties.Axes[axis].TravelMin = ToMillimetres(minima[axis]);
    properties.Axes[axis].TravelMax = ToMillimetres(maxima[axis]);
  }

  roland::SdkInterface* sdk = Sdk();
  properties.ModelName = ReadText(
      [sdk](char* buffer, std::int32_t size) { return sdk->SdkGetModelName(buffer, size); });
  properties.FirmwareName = ReadText(
      [sdk](char* buffer, std::int32_t size) { return sdk->SdkGetFirmwareVersion(buffer, size); });
  UpdateMachineProperties(properties);
}

void RolandController::RunToolpath(std::shared_ptr<const JobFile> program) {
  if (!Usable()) return;
  RolandSpoolJob job;
  // The future is taken before the job moves into its thread. Futures are queued in the order the
  // jobs were started, the order in which TakeJobResults reports them.
  pendingJobs_.push_back(job.Result.get_future());
  job.PrinterName = deviceName_;
  job.Job = std::move(program);
  job.DocumentName = kDocumentName;
  job.Spooler = spooler_;

  // A second promise tells that the thread's work is over, since std::thread has no join with a
  // time limit. It is set after WriteSpoolerJob has returned, so a join that follows it has next
  // to nothing to wait for.
  std::promise<void> ended;
  std::future<void> endedFuture = ended.get_future();
  try {
    std::thread thread(
        [](RolandSpoolJob job, std::promise<void> ended) {
          WriteSpoolerJob(job);
          ended.set_value();
        },
        std::move(job), std::move(ended));
    jobThreads_.push_back({std::move(thread), std::move(endedFuture)});
  } catch (const std::exception& error) {
    // The job's promise went with the thread that never ran: Update reports it as failed.
    LogError(fmt::format("Cannot start the spooler job: {}", error.what()));
    return;
  }
  ToolpathStarted();
}

// Runs on the job's thread and touches only the job's record, so it can outlive the controller.
// Each stage that succeeds sets up a guard that undoes it, and guards run in reverse: the document
// ends first, then the job, then the queue is closed. Every failure is thrown to the handlers at
// the end, which turn it into the text of the result.
void RolandController::WriteSpoolerJob(RolandSpoolJob& job) {
  try {
    std::string error;
    std::unique_ptr<platform::IPrintQueue> queue = job.Spooler->OpenQueue(job.PrinterName, error);
    if (!queue) throw std::runtime_error("Cannot access device. Error " + error);
    utStackFunction<> closeQueue([&queue] { queue->Close(); });

    if (!queue->CreateJob(job.DocumentName)) {
      throw std::runtime_error("Cannot start job. Error " + queue->LastError());
    }
    utStackFunction<> endJob([&queue] { queue->EndJob(); });

    if (!queue->StartDocument()) {
      throw std::runtime_error("Cannot prepare to output. Error " + queue->LastError());
    }
    utStackFunction<> endDocument([&queue] { queue->EndDocument(); });

    // The job goes from its copy a block at a time, into the one document.
    std::string block;
    for (std::uint64_t offset = 0; offset < job.Job->Size();) {
      job.Job->Await(offset);
      // The last block is only as long as what remains: a job of 2500000 bytes goes out as
      // 1048576, 1048576 and 402848. The second resize cuts the block to what Read delivered, so
      // no stale bytes are written.
      block.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kSpoolBlockBytes, job.Job->Size() - offset)));
      block.resize(job.Job->Read(offset, block.data(), block.size()));
      std::size_t written = 0;
      if (!queue->Write(block, written)) {
        throw std::runtime_error("Cannot write data. Error " + queue->LastError());
      }
      // A short write fails the job and is not continued. The message counts the blocks before
      // this one too.
      if (written != block.size()) {
        throw std::runtime_error(fmt::format("Last write was trimmed. Written {} out of {} bytes", offset + written,
                                             job.Job->Size()));
      }
      offset += block.size();
    }
    // Asked for explicitly before success is told, because a guard that runs on leaving has no way
    // to report a failure.
    if (!queue->FinishDocument()) {
      throw std::runtime_error("Cannot write data. Error " + queue->LastError());
    }
    job.Result.set_value({});
  } catch (const std::exception& error) {
    const std::string reason = error.what();
    // An empty result stands for success, so a failure without a text needs one here.
    job.Result.set_value(reason.empty() ? "unknown error" : reason);
  } catch (...) {
    job.Result.set_value("unknown error");
  }
}

// Returns true only after a complete poll. Failing to get the status publishes a disconnected
// state, whereas failing to get the switch, position or origin leaves the last published state as
// it was.
bool RolandController::Update() {
  if (!connected_) return false;
  roland::SdkInterface* sdk = Sdk();
  MachineState next;

  std::int32_t flags = 0;
  std::int32_t second = 0;
  if (!sdk->SdkGetStatus(flags, second)) {
    PublishDisconnected();
    return false;
  }
  next.Connected = true;
  // The order of the tests decides when several flags are set: 0x1003 is Alarm although its low
  // bits are 3, and 0x802 is Run although they are 2.
  const std::int32_t low = flags & 7;
  if (flags & 0x1000) {
    next.State = MachineStateKind::Alarm;
  } else if ((flags & 0x800) || low == 3) {
    next.State = MachineStateKind::Run;
  } else if (low == 2) {
    next.State = MachineStateKind::Idle;
  } else if (low == 4) {
    next.State = MachineStateKind::Alarm;
  } else {
    next.State = MachineStateKind::Initializing;
  }

  bool deviceSwitch = false;
  roland::SdkPoint position;
  roland::SdkPoint origin;
  if (!sdk->SdkGetSwitch(deviceSwitch) || !sdk->SdkGetPosition(position) ||
      !sdk->SdkGetOrigin(origin)) {
    return false;
  }
  next.MachinePosition = {ToMillimetres(position.X), ToMillimetres(position.Y),
                          ToMillimetres(position.Z)};
  // Subtracted as doubles, so two extreme integers cannot overflow. A position of 12500 with the
  // origin at 2500 reads 10 mm.
  next.WorkPosition = {(static_cast<double>(position.X) - origin.X) / 1000.0,
                       (static_cast<double>(position.Y) - origin.Y) / 1000.0,
                       (static_cast<double>(position.Z) - origin.Z) / 1000.0};

  const Clock::time_point now = Clock::now();
  const double seconds = std::chrono::duration<double>(now - lastUpdate_).count();
  lastUpdate_ = now;
  // The speed needs an earlier position, so the first poll after a disconnection computes none. A
  // move of 3 mm in X and 4 mm in Y within half a second gives 10 mm a second. An incomplete poll
  // returns before it changes lastUpdate_ or the position, so distance and time span the same
  // interval.
  if (currentState_.Connected && seconds > 0.0) {
    const geVector3 moved = next.MachinePosition - currentState_.MachinePosition;
    next.Velocity = std::sqrt(moved.x * moved.x + moved.y * moved.y + moved.z * moved.z) / seconds;
  }
  UpdateMachineState(next);

  // Told only on a change from the last value seen, not at each poll.
  if (deviceSwitch != switchCache_) {
    switchCache_ = deviceSwitch;
    DeviceFlagChanged(deviceSwitch);
  }
  // Looks at the low bits alone, not at the published state. jobRunning_ remembers the run, so its
  // end is told once, at the first poll whose low bits are no longer 3.
  if (low == 3) {
    jobRunning_ = true;
    ProgressChanged(-1, -1);
  } else if (jobRunning_) {
    jobRunning_ = false;
    ToolpathFinished();
  }
  TakeJobResults();
  JoinEndedJobs();
  return true;
}

// Reports results oldest first and stops at the first one that is not ready, so a later job that
// ended sooner waits its turn. Nothing here blocks.
void RolandController::TakeJobResults() {
  while (!pendingJobs_.empty()) {
    std::future<std::string>& oldest = pendingJobs_.front();
    if (oldest.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    std::string reason;
    try {
      reason = oldest.get();
    } catch (const std::exception& error) {
      // The job's thread never ran, and its promise was broken here.
      reason = error.what();
    } catch (...) {
      reason = "unknown error";
    }
    // Removed before any signal is raised: the future is spent after get(), and a handler that
    // starts another job adds to this same queue.
    pendingJobs_.pop_front();
    if (reason.empty()) {
      ProgressChanged(-1, -1);
      continue;
    }
    // Part of the job may have reached the device already, so it is stopped before the failure is
    // told.
    EmergencyStop();
    const std::string message = fmt::format("Sending toolpath failed. Reason: \"{}\"", reason);
    LogError(message);
    JobFailed(message);
  }
}

void RolandController::JoinEndedJobs() {
  // Running jobs move to the front and ended ones to the back, which is joined and then erased.
  // The join has to come first, since erasing a joinable thread ends the program.
  auto ended = std::partition(jobThreads_.begin(), jobThreads_.end(), [](const JobThread& job) {
    return job.Ended.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
  });
  for (auto it = ended; it != jobThreads_.end(); ++it) it->Thread.join();
  jobThreads_.erase(ended, jobThreads_.end());
}

void RolandController::EmergencyStop() {
  if (!Usable()) return;
  Sdk()->SdkStop();
  ToolpathFinished();
}

roland::SdkPoint RolandController::ClampToLimits(roland::SdkPoint point) const {
  // Without known limits the point passes unchanged, because clamping to their zeros would send
  // every move to 0.
  if (!limitsKnown_) return point;
  auto clamp = [](std::int32_t value, std::int32_t low, std::int32_t high) {
    return value < low ? low : value > high ? high : value;
  };
  return {clamp(point.X, minimum_.X, maximum_.X), clamp(point.Y, minimum_.Y, maximum_.Y),
          clamp(point.Z, minimum_.Z, maximum_.Z)};
}

bool RolandController::MoveDevice(const roland::SdkPoint& target) {
  // The jog rate is scaled from seconds to minutes: 25 becomes 1500.
  const std::int32_t feed = Saturate(std::round(GetJogFeedRate() * 60.0));  // per minute
  return Sdk()->SdkMoveTo(ClampToLimits(target), feed);
}

// Takes a target in work coordinates and adds the device's current origin: 10 mm with the origin
// at 5000 goes to 15000. Nothing is sent if a given coordinate or the feed rate is not finite, or
// if the origin cannot be read.
void RolandController::MoveTo(const geVector3& target) {
  // An unset coordinate is tested as 0, so its marker value cannot fail the check.
  const auto given = [](double value) { return geIsSet(value) ? value : 0.0; };
  if (!Usable() || !Finite({given(target.x), given(target.y), given(target.z), GetJogFeedRate()})) return;
  roland::SdkPoint origin;
  if (!Sdk()->SdkGetOrigin(origin)) return;
  // An unset coordinate keeps the axis where the device stands.
  roland::SdkPoint position{};
  const bool keepsAnAxis = !geIsSet(target.x) || !geIsSet(target.y) || !geIsSet(target.z);
  if (keepsAnAxis && !Sdk()->SdkGetPosition(position)) return;
  const auto axis = [](double value, std::int32_t origin, std::int32_t position) {
    // The position is in machine coordinates already, so the origin is added to given values only.
    return geIsSet(value) ? Add(ToDeviceUnits(value), origin) : position;
  };
  MoveDevice({axis(target.x, origin.X, position.X), axis(target.y, origin.Y, position.Y),
              axis(target.z, origin.Z, position.Z)});
}

void RolandController::MoveToXY(const geVector2& target) { MoveTo(geVector3(target.x, target.y, geUnsetValue)); }

// Measures from a position asked for now and not from the last poll, which may be out of date. The
// library answers at once, so the verdict is Out or Refused and never on its way. A jog past a
// known limit is shortened and still counts as Out: from 199000 with the maximum at 200000, 5 mm
// ends at 200000.
MotionVerdict RolandController::Jog(const geVector3& delta) {
  if (!Usable()) return MotionVerdict::Refused("no machine is connected");
  if (!Finite({delta.x, delta.y, delta.z, GetJogFeedRate()})) {
    return MotionVerdict::Refused("its distance or the jog feed rate is no finite number");
  }
  roland::SdkPoint position;
  if (!Sdk()->SdkGetPosition(position)) return MotionVerdict::Refused("the machine did not tell its position");
  const bool moved = MoveDevice({Add(position.X, ToDeviceUnits(delta.x)), Add(position.Y, ToDeviceUnits(delta.y)),
                                 Add(position.Z, ToDeviceUnits(delta.z))});
  return moved ? MotionVerdict::Out() : MotionVerdict::Refused("the machine did not take the move");
}

void RolandController::SetWorkZeroXY(double x, double y) {
  if (!Usable() || !Finite({x, y})) return;
  // The origin is set as a whole point, so it is read first to keep its Z. Without that reading
  // nothing is written.
  roland::SdkPoint origin;
  if (!Sdk()->SdkGetOrigin(origin)) return;
  origin.X = ToDeviceUnits(x);
  origin.Y = ToDeviceUnits(y);
  Sdk()->SdkSetOrigin(origin);
}

void RolandController::SetWorkZeroZ(double z) {
  if (!Usable() || !Finite({z})) return;
  // Read first to keep X and Y, as SetWorkZeroXY does for Z.
  roland::SdkPoint origin;
  if (!Sdk()->SdkGetOrigin(origin)) return;
  origin.Z = ToDeviceUnits(z);
  Sdk()->SdkSetOrigin(origin);
}

// Asks for the lift to the top of Z where the device stands, then for the travel at that height,
// and leaves out the travel if the lift was refused. It needs real limits, as the top and the
// callers' targets come from them.
void RolandController::MoveUpThenTo(std::int32_t x, std::int32_t y) {
  if (!Usable() || !limitsKnown_ || !Finite({GetJogFeedRate()})) return;
  roland::SdkPoint position;
  if (!Sdk()->SdkGetPosition(position)) return;
  position.Z = maximum_.Z;
  if (MoveDevice(position)) MoveDevice({x, y, maximum_.Z});
}

void RolandController::MoveToParkPosition() { MoveUpThenTo(minimum_.X, maximum_.Y); }

void RolandController::MoveToCentre() {
  // Added in 64 bits, because two large limits could overflow 32. Limits of -10000 and 200000 give
  // 95000.
  MoveUpThenTo(static_cast<std::int32_t>((static_cast<std::int64_t>(minimum_.X) + maximum_.X) / 2),
               static_cast<std::int32_t>((static_cast<std::int64_t>(minimum_.Y) + maximum_.Y) / 2));
}

// Sets the switch, then blocks its caller until the device reports the new value, a query fails or
// about three seconds have passed. In each case it then asks for a move to the work X and Y that
// were published before the switching.
void RolandController::SetDeviceSwitch(bool on) {
  if (!Usable()) return;
  const double workX = currentState_.WorkPosition.x;
  const double workY = currentState_.WorkPosition.y;
  Sdk()->SdkSetSwitch(on);
  const Clock::time_point deadline = Clock::now() + kSwitchBound;
  bool reported = !on;
  while (Sdk()->SdkGetSwitch(reported) && reported != on && Clock::now() < deadline) {
    std::this_thread::sleep_for(kSwitchPoll);
  }
  MoveToXY(geVector2(workX, workY));
}

// Shifts the device's modes 0 to 2 up to 1 to 3, which leaves 0 to mean unknown: not usable, not
// answered or out of range.
int RolandController::QueryDeviceState() {
  std::uint8_t mode = 255;
  if (!Usable() || !Sdk()->SdkGetOperationMode(mode)) return 0;
  return mode <= 2 ? mode + 1 : 0;
}

void RolandController::SetOperationMode(int mode) {
  // The reverse shift: 1 to 3 go out as 0 to 2, and other values are ignored.
  if (Usable() && mode >= 1 && mode <= 3) Sdk()->SdkSetOperationMode(mode - 1);
}

std::int32_t RolandController::ToDeviceUnits(double millimetres) {
  // Rounded first, since the cast in Saturate drops the fraction: 12.3456 mm is 12345.6 and
  // becomes 12346.
  return Saturate(std::round(millimetres * 1000.0));
}

boost::signals2::connection RolandController::ConnectDeviceFlagChanged(
    const FlagSignal::slot_type& f) {
  return DeviceFlagChanged.connect(f);
}

boost::signals2::connection RolandController::ConnectJobFailed(const MessageSignal::slot_type& f) {
  return JobFailed.connect(f);
}

// The device takes whole jobs only and has no other use for these.
void RolandController::SetOptionFlag(bool) {}
void RolandController::SendCommand(const std::string&) {}
void RolandController::ApplyMachineProperties(const MachineProperties&) {}
void RolandController::Pause() {}
void RolandController::Resume() {}
bool RolandController::IsPaused() const { return false; }
void RolandController::JogZ(double) {}
// Refused at once, so an asker is not left waiting for a motion that cannot come.
MotionVerdict RolandController::Home() { return MotionVerdict::Refused("the machine has no homing cycle"); }
void RolandController::ProbeZ() {}
void RolandController::RequestSettings() {}
void RolandController::RequestStatus() {}
void RolandController::UseWorkCoordinates() {}
void RolandController::UseMachineCoordinates() {}
void RolandController::SetWorkZero(double, double, double) {}
void RolandController::SelectCoordinateSystem(int) {}
void RolandController::ZeroPosition() {}
void RolandController::ZeroPositionXY() {}
void RolandController::ZeroPositionZ() {}
void RolandController::SetPosition(double, double, double) {}
void RolandController::SetPositionXY(double, double) {}
void RolandController::SetPositionZ(double) {}
void RolandController::SetTravelLimits() {}
void RolandController::SetTravelLimitsXY() {}
void RolandController::SetTravelLimitsZ() {}
void RolandController::AdjustFeedOverride(double) {}
void RolandController::AdjustSpindleOverride(double) {}
// The firmware's text is published in the machine properties instead, by RequestMachineProperties.
std::string RolandController::GetFirmwareVersion() const { return {}; }
std::string RolandController::GetPostProcessorName() const { return {}; }
std::string RolandController::GetName() const { return "Roland"; }
