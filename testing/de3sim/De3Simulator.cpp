/*
 * Keeps one simulated machine behind one mutex: tests set its fields and read them back, while the
 * interface calls answer from the same fields. Interface calls take the lock and pass through
 * Enter, which counts them and reports injected failures. Those that touch the machine's state
 * then need an open device; the version, opening, closing and the device list do not. A requested
 * switch value waits as pending and is applied by a later call once its delay has passed.
 */
#include "testing/de3sim/De3Simulator.h"

#include <algorithm>
#include <cstring>

namespace de3sim {
namespace {

// The last enumerator plus one gives the number of calls, 18. A call added to the enum after
// SetOperationMode would index past the end of counts_ unless this line names it instead.
constexpr std::size_t kCallCount = static_cast<std::size_t>(Call::SetOperationMode) + 1;

// Copies text into a caller's buffer the way a C library does: cut to fit, always terminated.
bool CopyText(const std::string& text, char* buffer, std::int32_t size) {
  // With a size of 0 there is no room even for the terminator, so nothing is written.
  if (!buffer || size <= 0) return false;
  // One byte stays free for the terminator: "DE-3" into a buffer of 4 copies min(4, 3) = 3
  // characters, gives "DE-" and still counts as a success.
  const std::size_t length = std::min(text.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  return true;
}

}  // namespace

Simulator& Simulator::Instance() {
  // Built on first use, so it is ready even for a caller that runs while a library is still being
  // loaded.
  static Simulator simulator;
  return simulator;
}

Simulator::Simulator() { Reset(); }

// Also serves as the constructor's initialisation. pendingValue_ and switchAt_ keep their old
// values, which are not read while switchPending_ is false.
void Simulator::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  version_ = roland::kSdkExpectedVersion;
  nullFactory_ = false;
  devices_ = {"DE-3"};
  open_ = false;
  openDevice_.clear();
  status_ = 2;
  position_ = {};
  origin_ = {};
  limitsKnown_ = true;
  minimum_ = {0, 0, 0};
  maximum_ = {305000, 234000, 105000};
  moves_.clear();
  switch_ = false;
  switchPending_ = false;
  switchDelay_ = std::chrono::milliseconds(0);
  mode_ = 0;
  failing_.clear();
  // Gives counts_ its size as well as its zeros; Enter and CallCount index it without a check.
  counts_.assign(kCallCount, 0);
}

void Simulator::SetVersion(const std::string& version) {
  std::lock_guard<std::mutex> lock(mutex_);
  version_ = version;
}

void Simulator::SetNullFactory(bool null) {
  std::lock_guard<std::mutex> lock(mutex_);
  nullFactory_ = null;
}

bool Simulator::NullFactory() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return nullFactory_;
}

void Simulator::NoteLoaded() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++loads_;
}

int Simulator::LoadCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return loads_;
}

void Simulator::SetDevices(const std::vector<std::string>& names) {
  std::lock_guard<std::mutex> lock(mutex_);
  devices_ = names;
}

void Simulator::SetStatus(std::int32_t flags) {
  std::lock_guard<std::mutex> lock(mutex_);
  status_ = flags;
}

void Simulator::SetPosition(const roland::SdkPoint& position) {
  std::lock_guard<std::mutex> lock(mutex_);
  position_ = position;
}

void Simulator::SetOrigin(const roland::SdkPoint& origin) {
  std::lock_guard<std::mutex> lock(mutex_);
  origin_ = origin;
}

void Simulator::SetLimits(const roland::SdkPoint& minimum, const roland::SdkPoint& maximum) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Undoes an earlier SetNoLimits, which leaves the two corner points alone and only makes
  // GetLimits fail.
  limitsKnown_ = true;
  minimum_ = minimum;
  maximum_ = maximum;
}

void Simulator::SetNoLimits() {
  std::lock_guard<std::mutex> lock(mutex_);
  limitsKnown_ = false;
}

// Holds for later requests only: one already pending keeps the time worked out when it was made.
void Simulator::SetSwitchDelay(std::chrono::milliseconds delay) {
  std::lock_guard<std::mutex> lock(mutex_);
  switchDelay_ = delay;
}

// Stores any byte, so a test can set a mode that RequestOperationMode would refuse.
void Simulator::SetOperationMode(std::uint8_t mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  mode_ = mode;
}

void Simulator::Fail(Call call, bool fail) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (fail) {
    failing_.insert(call);
  } else {
    failing_.erase(call);
  }
}

int Simulator::CallCount(Call call) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return counts_[static_cast<std::size_t>(call)];
}

bool Simulator::IsOpen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return open_;
}

std::string Simulator::OpenDevice() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return openDevice_;
}

roland::SdkPoint Simulator::Position() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return position_;
}

roland::SdkPoint Simulator::Origin() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return origin_;
}

std::vector<Move> Simulator::Moves() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return moves_;
}

// Gives the value as last applied and does not look at the clock; a delayed request reaches it
// through GetSwitch.
bool Simulator::Switch() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return switch_;
}

std::uint8_t Simulator::OperationMode() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return mode_;
}

bool Simulator::Enter(Call call) {
  // Counted before the failure check, so a call that is set to fail, or that finds no device open,
  // still shows in CallCount.
  ++counts_[static_cast<std::size_t>(call)];
  return failing_.count(call) == 0;
}

// Called with the mutex held. No timer runs: the value changes when a call looks at the clock.
// With a delay of 50 ms, a GetSwitch after 30 ms still gives the old value and one after 60 ms
// gives the new one.
void Simulator::ApplyPendingSwitch() {
  if (switchPending_ && Clock::now() >= switchAt_) {
    switch_ = pendingValue_;
    switchPending_ = false;
  }
}

std::string Simulator::GetVersion() {
  std::lock_guard<std::mutex> lock(mutex_);
  Enter(Call::GetVersion);
  return version_;
}

bool Simulator::Open(const char* name) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The null check must come before the search, which compares the name with strings.
  if (!Enter(Call::Open) || !name) return false;
  // The name must match a listed device exactly. A refused name leaves a device that is already
  // open as it was.
  if (std::find(devices_.begin(), devices_.end(), name) == devices_.end()) return false;
  open_ = true;
  openDevice_ = name;
  return true;
}

// Succeeds with no device open too; when set to fail, it leaves the device open.
bool Simulator::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!Enter(Call::Close)) return false;
  open_ = false;
  openDevice_.clear();
  return true;
}

bool Simulator::GetStatus(std::int32_t& flags, std::int32_t& second) {
  std::lock_guard<std::mutex> lock(mutex_);
  // On failure the caller's variables are left untouched, as in the other calls that answer
  // through references.
  if (!Enter(Call::GetStatus) || !open_) return false;
  flags = status_;
  second = 0;
  return true;
}

bool Simulator::GetModelName(char* buffer, std::int32_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Enter stands first in the chain so that the call is counted even when no device is open.
  return Enter(Call::GetModelName) && open_ && CopyText("DE-3", buffer, size);
}

bool Simulator::GetFirmwareVersion(char* buffer, std::int32_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  return Enter(Call::GetFirmwareVersion) && open_ && CopyText("SIM 1.00", buffer, size);
}

bool Simulator::GetPosition(roland::SdkPoint& position) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!Enter(Call::GetPosition) || !open_) return false;
  position = position_;
  return true;
}

bool Simulator::GetLimits(roland::SdkPoint& minimum, roland::SdkPoint& maximum) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!Enter(Call::GetLimits) || !open_ || !limitsKnown_) return false;
  minimum = minimum_;
  maximum = maximum_;
  return true;
}

bool Simulator::GetOrigin(roland::SdkPoint& origin) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!Enter(Call::GetOrigin) || !open_) return false;
  origin = origin_;
  return true;
}

// The machine-side counterpart of the test's SetOrigin: it is counted, can be made to fail and
// needs an open device.
bool Simulator::ApplyOrigin(const roland::SdkPoint& origin) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!Enter(Call::SetOrigin) || !open_) return false;
  origin_ = origin;
  return true;
}

bool Simulator::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  return Enter(Call::Stop) && open_;
}

bool Simulator::MoveTo(const roland::SdkPoint& target, std::int32_t feed) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!Enter(Call::MoveTo) || !open_) return false;
  // A move is over at once: it is recorded and the position is already the target when the call
  // returns, whatever the feed. The target is not compared with the limits.
  moves_.push_back({target, feed});
  position_ = target;
  return true;
}

std::int32_t Simulator::GetDeviceCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!Enter(Call::GetDeviceCount)) return 0;
  return static_cast<std::int32_t>(devices_.size());
}

bool Simulator::GetDeviceName(std::int32_t index, char* buffer, std::int32_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!Enter(Call::GetDeviceName)) return false;
  // Valid indexes run from 0 to one less than the device count; an empty list refuses them all.
  if (index < 0 || static_cast<std::size_t>(index) >= devices_.size()) return false;
  return CopyText(devices_[static_cast<std::size_t>(index)], buffer, size);
}

bool Simulator::GetSwitch(bool& on) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!Enter(Call::GetSwitch) || !open_) return false;
  ApplyPendingSwitch();
  on = switch_;
  return true;
}

bool Simulator::RequestSwitch(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!Enter(Call::SetSwitch) || !open_) return false;
  // Handled apart because adding the largest millisecond count to a clock time would overflow. The
  // request is still reported as accepted, and it drops an earlier one that was pending.
  if (switchDelay_ == kNever) {
    switchPending_ = false;
    return true;
  }
  // There is one pending slot, so a new request replaces an earlier one that has not taken effect.
  switchPending_ = true;
  pendingValue_ = on;
  switchAt_ = Clock::now() + switchDelay_;
  // With a delay of 0 the time has already come, so the switch changes before this call returns.
  ApplyPendingSwitch();
  return true;
}

bool Simulator::GetOperationMode(std::uint8_t& mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!Enter(Call::GetOperationMode) || !open_) return false;
  mode = mode_;
  return true;
}

bool Simulator::RequestOperationMode(std::int32_t mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The range check comes before the narrowing to a byte, which would otherwise turn 256 into mode
  // 0.
  if (!Enter(Call::SetOperationMode) || !open_ || mode < 0 || mode > 2) return false;
  mode_ = static_cast<std::uint8_t>(mode);
  return true;
}

}  // namespace de3sim
