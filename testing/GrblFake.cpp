#include "testing/GrblFake.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <utility>

#include "testing/Slowdown.h"

namespace {

// Fixed with this many decimals, whatever the locale of the test.
std::string Fixed(double value, int decimals = 3) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  return std::string(text, result.ptr);
}

constexpr double kMillimetresPerInch = 25.4;

// Grbl's line buffer holds 80 bytes, one of them the line's end.
constexpr size_t kLineBufferCharacters = 79;

// The line without comments and spaces, in upper case, as Grbl reads it.
std::string Normalised(const std::string& line) {
  std::string result;
  bool inComment = false;
  for (char c : line) {
    if (c == ';') break;
    if (c == '(') inComment = true;
    // Grbl drops the block delete "/" unread, as it drops white space.
    if (!inComment && c != ' ' && c != '\t' && c != '/') {
      result += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (c == ')') inComment = false;
  }
  return result;
}

int Clamp(int value) { return std::min(200, std::max(10, value)); }

// Grbl's number reader at the text's position at: a sign, digits and one decimal point.
std::optional<double> ReadNumber(const std::string& text, size_t& at) {
  size_t end = at;
  if (end < text.size() && (text[end] == '-' || text[end] == '+')) ++end;
  const size_t digitsFrom = end;
  bool point = false;
  size_t digits = 0;
  for (; end < text.size(); ++end) {
    if (std::isdigit(static_cast<unsigned char>(text[end]))) {
      ++digits;
    } else if (text[end] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return std::nullopt;
  double value = 0;
  std::from_chars(text.data() + digitsFrom, text.data() + end, value);
  const bool negative = text[at] == '-';
  at = end;
  return negative ? -value : value;
}

double Distance(const GrblFake::Axes& a, const GrblFake::Axes& b) {
  return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
}

// The status report mask ($10) is the dialect's own: Grbl 0.9 reports the machine and the work
// position (bits 0 and 1), Grbl 1.1 the machine position (bit 0; without it, the work position).
std::map<int, std::string> DefaultSettings(GrblFake::Dialect dialect) {
  std::map<int, std::string> settings = {
      {0, "10"},          {1, "25"},          {3, "0"},           {13, "0"},          {22, "0"},          {24, "25.000"},
      {25, "500.000"},    {26, "250"},        {27, "1.000"},      {100, "250.000"},   {101, "250.000"},
      {102, "250.000"},   {110, "500.000"},   {111, "500.000"},   {112, "500.000"},   {120, "10.000"},
      {121, "10.000"},    {122, "10.000"},    {130, "200.000"},   {131, "200.000"},   {132, "200.000"}};
  settings[10] = dialect == GrblFake::Dialect::Grbl09 ? "3" : "1";
  return settings;
}

}  // namespace

GrblFake::GrblFake(Dialect dialect, std::string banner)
    : dialect_(dialect),
      banner_(!banner.empty()              ? std::move(banner)
              : dialect == Dialect::Grbl09 ? "Grbl 0.9j ['$' for help]"
                                           : "Grbl 1.1h ['$' for help]") {
  settings_ = DefaultSettings(dialect_);
  stopEvent_ = ::eventfd(0, EFD_CLOEXEC);
  wakeEvent_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  watch_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (stopEvent_ < 0 || wakeEvent_ < 0 || watch_ < 0 ||
      ::inotify_add_watch(watch_, terminal_.SlaveName().c_str(), IN_OPEN | IN_CLOSE) < 0) {
    ADD_FAILURE() << "cannot watch " << terminal_.SlaveName();
    return;
  }
  thread_ = std::thread([this] { Run(); });
}

GrblFake::~GrblFake() {
  Stop();
  for (int fd : {watch_, wakeEvent_, stopEvent_}) {
    if (fd >= 0) ::close(fd);
  }
}

void GrblFake::Stop() {
  if (!thread_.joinable()) return;
  const uint64_t one = 1;
  if (::write(stopEvent_, &one, sizeof one) < 0) ADD_FAILURE() << "cannot stop the fake";
  thread_.join();
}

void GrblFake::Wake() {
  const uint64_t one = 1;
  if (::write(wakeEvent_, &one, sizeof one) < 0) ADD_FAILURE() << "cannot wake the fake";
}

void GrblFake::Unplug() {
  Stop();
  terminal_.CloseMaster();
}

size_t GrblFake::ReceiveBufferSize() const { return dialect_ == Dialect::Grbl09 ? 127 : 128; }

void GrblFake::Run() {
  ::pthread_setname_np(::pthread_self(), ThreadName);
  // Wake-ups as exact as the system gives, for a paced link.
  ::prctl(PR_SET_TIMERSLACK, 1UL);
  for (;;) {
    const Clock::time_point now = Clock::now();
    // The board's events first: they may queue answers that are due at once.
    const Clock::time_point nextEvent = Advance(now);
    const Clock::time_point next = std::min(nextEvent, WriteDueOutput(now));
    bool portOpen = false;
    bool chatter = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      portOpen = openNow_ > 0;
      chatter = chatter_;
    }
    const short masterEvents = static_cast<short>(POLLIN | (chatter ? POLLOUT : 0));
    pollfd fds[4] = {{stopEvent_, POLLIN, 0},
                     {wakeEvent_, POLLIN, 0},
                     {watch_, POLLIN, 0},
                     {portOpen ? terminal_.MasterFd() : -1, masterEvents, 0}};
    timespec wait{};
    const timespec* timeout = nullptr;
    if (next != Clock::time_point::max()) {
      const auto left = std::max<Clock::duration>(next - Clock::now(), Clock::duration::zero());
      wait.tv_sec = static_cast<time_t>(std::chrono::duration_cast<std::chrono::seconds>(left).count());
      wait.tv_nsec = static_cast<long>((left % std::chrono::seconds(1)).count());
      timeout = &wait;
    }
    if (::ppoll(fds, 4, timeout, nullptr) < 0) continue;
    if (fds[0].revents) return;
    if (fds[1].revents & POLLIN) {
      uint64_t count = 0;
      if (::read(wakeEvent_, &count, sizeof count) < 0) continue;
    }
    if (fds[2].revents & POLLIN) {
      alignas(inotify_event) char events[4096];
      const ssize_t n = ::read(watch_, events, sizeof events);
      for (ssize_t offset = 0; offset < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + offset);
        if (event->mask & IN_OPEN) {
          OnOpened();
        } else if (event->mask & IN_CLOSE) {
          std::lock_guard<std::mutex> lock(mutex_);
          --openNow_;
        }
        offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    if (fds[3].revents & POLLIN) {
      char bytes[4096];
      const ssize_t n = ::read(terminal_.MasterFd(), bytes, sizeof bytes);
      if (n > 0) Transmit(bytes, static_cast<size_t>(n), Clock::now());
    } else if (fds[3].revents & (POLLHUP | POLLERR)) {
      // The port closed; its close event is on its way.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

void GrblFake::Transmit(const char* bytes, size_t count, Clock::time_point now) {
  std::chrono::nanoseconds byteTime;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    byteTime = byteTime_;
  }
  for (size_t i = 0; i < count; ++i) {
    // A byte has arrived once all of its bits have.
    toBoardFree_ = std::max(toBoardFree_, now) + byteTime;
    toBoard_.emplace_back(toBoardFree_, bytes[i]);
  }
}

GrblFake::Clock::time_point GrblFake::Advance(Clock::time_point now) {
  bool changed = false;
  Clock::time_point next;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Events in the order of their times, as the board met them.
    for (;;) {
      const Clock::time_point arrival = toBoard_.empty() ? Clock::time_point::max() : toBoard_.front().first;
      const Clock::time_point busyEnd = firmware_ == Firmware::Reading ? Clock::time_point::max() : busyUntil_;
      next = std::min(arrival, busyEnd);
      if (next > now) break;
      changed = true;
      if (busyEnd <= arrival) {
        FinishBusyTime(busyEnd);
      } else {
        Arrive(static_cast<unsigned char>(toBoard_.front().second), arrival);
        toBoard_.pop_front();
      }
      ReadRing(next);
    }
  }
  if (changed) changed_.notify_all();
  return next;
}

GrblFake::Clock::time_point GrblFake::WriteDueOutput(Clock::time_point now) {
  std::string due;
  Clock::time_point next = Clock::time_point::max();
  bool paced = false;
  bool chatter = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    paced = byteTime_.count() > 0;
    chatter = chatter_;
    // The chatter goes out with the answers, in order, whenever nothing else waits.
    if (chatter && toHost_.empty()) {
      std::string block;
      for (int i = 0; i < 64; ++i) block += "[MSG:chatter " + std::to_string(chatterLines_++) + "]\r\n";
      Queue(block, now);
    }
    // A stalled link: the answers wait, and go once it runs again.
    if (outputHeld_) return Clock::time_point::max();
    while (!toHost_.empty() && toHost_.front().first <= now) {
      due += toHost_.front().second;
      toHost_.pop_front();
    }
    if (!toHost_.empty()) next = toHost_.front().first;
  }
  if (!due.empty() && !chatter) terminal_.Write(due);
  if (!due.empty() && chatter) {
    // Without waiting for the host: what the pseudo-terminal does not take goes first next time,
    // once it can take more.
    const ssize_t written = ::write(terminal_.MasterFd(), due.data(), due.size());
    const size_t taken = written > 0 ? static_cast<size_t>(written) : 0;
    if (taken < due.size()) {
      std::lock_guard<std::mutex> lock(mutex_);
      for (size_t i = due.size(); i > taken; --i) toHost_.emplace_front(now, due[i - 1]);
      return Clock::time_point::max();
    }
  }
  if (next == Clock::time_point::max() || !paced) return next;
  // A board's USB bridge passes on what has arrived once a millisecond, not byte by byte.
  const auto tick = std::chrono::milliseconds(1);
  return Clock::time_point(((next.time_since_epoch() + tick - Clock::duration(1)) / tick) * tick);
}

void GrblFake::Queue(const std::string& text, Clock::time_point at) {
  if (silent_) return;
  for (char c : text) {
    toHostFree_ = std::max(toHostFree_, at) + byteTime_;
    toHost_.emplace_back(toHostFree_, c);
  }
}

void GrblFake::OnOpened() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++opens_;
    ++openNow_;
    if (!greetsOnOpen_) {
      changed_.notify_all();
      return;
    }
    // A board that resets when its port opens; what it had not sent yet is lost with the reset.
    toHost_.clear();
    toHostFree_ = Clock::now();
    Restart(Clock::now());
    feedRequired_ = false;
  }
  changed_.notify_all();
}

bool GrblFake::IsRealtimeByte(unsigned char byte) const {
  if (byte == '?' || byte == '!' || byte == '~' || byte == 0x18) return true;
  // Grbl 0.9's safety door is "@"; Grbl 1.1 takes every byte from 0x80 out of the stream, its
  // door among them, and drops those it does not know.
  return dialect_ == Dialect::Grbl09 ? byte == '@' : byte >= 0x80;
}

void GrblFake::Arrive(unsigned char byte, Clock::time_point at) {
  if (IsRealtimeByte(byte)) return Realtime(byte, at);
  if (ring_.size() >= ReceiveBufferSize()) {
    ++dropped_;
    return;
  }
  ring_ += static_cast<char>(byte);
}

void GrblFake::ReadRing(Clock::time_point at) {
  // While held the firmware runs no line: what arrives stays in the ring.
  // Asleep, or stuck after Grbl 0.9's failed probe, it takes nothing but a reset.
  while (firmware_ == Firmware::Reading && !hold_ && !sleeping_ && !probeStuck_ && !ring_.empty()) {
    const char c = ring_.front();
    ring_.erase(0, 1);
    if (c != '\r' && c != '\n') {
      line_ += c;
      continue;
    }
    firmware_ = Firmware::Parsing;
    const Clock::duration busy = lineTime_ + RunTime(line_, at) + PlannerWait(Normalised(line_), at);
    busyUntil_ = at + busy;
    if (busy.count() == 0) FinishBusyTime(at);
  }
}

GrblFake::Clock::duration GrblFake::RunTime(const std::string& line, Clock::time_point at) {
  const std::string text = Normalised(line);
  if (text == "$H" && settings_[22] == "1" && !moving_ && !Running(at) && !Jogging(at) && !hold_) {
    // The cycle answers nothing until it is over, status queries included.
    deafUntil_ = at + lineTime_ + homingTime_;
    return homingTime_;
  }
  // A dwell waits for the moves before it, then for its own time; Grbl's P is in seconds.
  const size_t dwell = text.find("G4P");
  const bool isDwell = dwell != std::string::npos && (dwell == 0 || !std::isdigit(static_cast<unsigned char>(text[dwell - 1])));
  double seconds = 0;
  // During a jog the dwell is refused at once.
  if (!isDwell || checkMode_ || Jogging(at) ||
      std::from_chars(text.data() + dwell + 3, text.data() + text.size(), seconds).ec != std::errc()) {
    return Clock::duration::zero();
  }
  const Clock::duration moves = std::max<Clock::duration>(runUntil_ - at, Clock::duration::zero());
  return moves + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

GrblFake::Clock::duration GrblFake::PlannerWait(const std::string& text, Clock::time_point at) const {
  if (checkMode_ || motionTime_.count() == 0 || !PlansMoves(text) || HeldMoves(at) < PlannerBlocks()) {
    return Clock::duration::zero();
  }
  // Until the oldest move of a full planner has run.
  const Clock::time_point room = runUntil_ - static_cast<long>(PlannerBlocks() - 1) * Clock::duration(motionTime_);
  return std::max<Clock::duration>(room - at, Clock::duration::zero());
}

bool GrblFake::PlansMoves(const std::string& text) {
  if (text.empty() || text[0] == '$' || text.find_first_of("XYZ") == std::string::npos) return false;
  for (const char* code : {"G10", "G28", "G30", "G43", "G92"}) {
    if (text.find(code) != std::string::npos) return false;
  }
  return true;
}

size_t GrblFake::PlannerBlocks() const { return dialect_ == Dialect::Grbl09 ? 17 : 15; }

size_t GrblFake::HeldMoves(Clock::time_point at) const {
  if (planned_.empty()) return 0;
  const auto moves = [&](Clock::duration left) {
    const auto each = Clock::duration(motionTime_);
    return static_cast<size_t>((left + each - Clock::duration(1)) / each);
  };
  size_t held = 0;
  if (hold_) {
    held = moves(heldMotion_);
  } else if (at < runFrom_) {
    held = planned_.size();
  } else if (at < runUntil_) {
    held = moves(runUntil_ - at);
  }
  return std::min(held, planned_.size());
}

void GrblFake::FinishBusyTime(Clock::time_point at) {
  if (firmware_ == Firmware::Parsing) {
    // The queries that came while it answered nothing get one report, before the line's answer.
    if (reportPending_) Queue(StatusReport(at), at);
    reportPending_ = false;
    deafUntil_ = Clock::time_point();
    Execute(line_, at);
    line_.clear();
    firmware_ = Firmware::Pausing;
    busyUntil_ = at + linePause_;
    if (linePause_.count() > 0) return;
  }
  firmware_ = Firmware::Reading;
}

void GrblFake::Realtime(unsigned char byte, Clock::time_point at) {
  if (dialect_ == Dialect::Grbl11 && byte >= 0x80 && !IsKnownExtendedCommand(byte)) return;
  realtime_ += static_cast<char>(byte);
  realtimeAtLine_.push_back(lines_.size());
  switch (byte) {
    case '?':
      if (at < deafUntil_) {
        reportPending_ = true;
      } else {
        Queue(StatusReport(at), at);
      }
      break;
    case '!':
      // Grbl 1.1 cancels a jog on a hold, and reports Idle once the axes are at rest.
      if (Jogging(at)) {
        CancelJog(at);
        break;
      }
      // In Alarm the axes stand already, also when the hold byte came before the alarm and is read
      // after it.
      if (!hold_ && !alarm_ && InMotion(at)) {
        // The axes slow down to rest; what was left of the motion runs on after a cycle start.
        stoppingUntil_ = at + holdTime_;
        heldMotion_ = std::max<Clock::duration>(runUntil_ - at, Clock::duration::zero());
        runUntil_ = at;
      }
      hold_ = true;
      break;
    case '~':
      hold_ = false;
      door_ = false;
      runUntil_ = std::max(runUntil_, at + heldMotion_);
      heldMotion_ = Clock::duration::zero();
      stoppingUntil_ = Clock::time_point();
      break;
    case 0x18:
      resets_.push_back(lines_.size());
      if (InMotion(at)) {
        // Steps are lost when the axes stop at once: the firmware says so, and starts in Alarm.
        ++resetsInMotion_;
        alarm_ = true;
        Queue(dialect_ == Dialect::Grbl11 ? "ALARM:3\r\n" : "ALARM: Abort during cycle\r\n", at);
      }
      Restart(at);
      break;
    case '@':
    case 0x84:
      // The safety door: motion stops until a cycle start once the door is closed again.
      door_ = true;
      hold_ = true;
      break;
    case 0x85:
      CancelJog(at);
      break;
    case 0x9E:
      spindleStopped_ = !spindleStopped_;
      break;
    case 0xA0:
      floodCoolant_ = !floodCoolant_;
      break;
    case 0xA1:
      mistCoolant_ = !mistCoolant_;
      break;
    default: {
      // Feed 0x90 to 0x94 and spindle 0x99 to 0x9D: reset, +10, -10, +1, -1; rapid 0x95 to
      // 0x97: 100 %, 50 %, 25 %.
      static const int kSteps[] = {0, 10, -10, 1, -1};
      static const int kRapids[] = {100, 50, 25};
      if (byte >= 0x90 && byte <= 0x94) {
        feedOverride_ = byte == 0x90 ? 100 : Clamp(feedOverride_ + kSteps[byte - 0x90]);
      } else if (byte >= 0x95 && byte <= 0x97) {
        rapidOverride_ = kRapids[byte - 0x95];
      } else if (byte >= 0x99 && byte <= 0x9D) {
        spindleOverride_ = byte == 0x99 ? 100 : Clamp(spindleOverride_ + kSteps[byte - 0x99]);
      }
    }
  }
}

bool GrblFake::IsKnownExtendedCommand(unsigned char byte) {
  // The door, jog cancel, the overrides, spindle stop and the two coolant toggles.
  return byte == 0x84 || byte == 0x85 || (byte >= 0x90 && byte <= 0x97) || (byte >= 0x99 && byte <= 0x9E) ||
         byte == 0xA0 || byte == 0xA1;
}

void GrblFake::Restart(Clock::time_point at) {
  ring_.clear();
  line_.clear();
  firmware_ = Firmware::Reading;
  checkMode_ = false;
  runFrom_ = runUntil_ = Clock::time_point();
  planned_.clear();
  jogUntil_ = Clock::time_point();
  // Woken from sleep, Grbl 1.1 starts in Alarm.
  if (sleeping_) alarm_ = true;
  sleeping_ = false;
  probeStuck_ = false;
  deafUntil_ = Clock::time_point();
  reportPending_ = false;
  stoppingUntil_ = Clock::time_point();
  heldMotion_ = Clock::duration::zero();
  hold_ = false;
  door_ = false;
  parser_ = GcodeParserState();
  // The G92 offset and the tool length offset are the parser's, and start afresh with it.
  g92_ = Axes{};
  toolLengthOffset_ = 0;
  feedRequired_ = true;
  spindleStopped_ = floodCoolant_ = mistCoolant_ = false;
  feedOverride_ = rapidOverride_ = spindleOverride_ = 100;
  std::string out = "\r\n" + banner_ + "\r\n";
  if (alarm_) out += Message("'$H'|'$X' to unlock");
  Queue(out, at);
  if (!alarm_) RunStartupLines(at);
}

void GrblFake::Execute(const std::string& line, Clock::time_point at) {
  lines_.push_back(line);
  const std::string text = Normalised(line);
  const Axes before = machine_;
  std::string out;
  if (text.empty()) {
    out = "ok\r\n";  // an empty line is answered too
  } else if (text.size() > kLineBufferCharacters) {
    out = Error(11);
  } else if (alarm_ && text != "$X" && text != "$H" && text != "$G" && text != "$#") {
    // In Alarm the firmware refuses G-code; of its system commands the fake takes the unlock,
    // homing, and the views of its parser and of its parameters.
    out = Error(9);
  } else if (text[0] == '$') {
    out = ExecuteSystemCommand(text, at);
  } else if (Jogging(at)) {
    // Grbl 1.1 takes no G-code line while it jogs.
    out = Error(9);
  } else {
    out = ExecuteGCode(text);
  }
  if (lines_.size() == garbledLine_ && out.compare(0, 2, "ok") == 0) out[1] = 'g';
  Queue(out, at);
  PlanMoves(before, at);
  if (restartPending_) {
    restartPending_ = false;
    Restart(at);
  }
}

void GrblFake::PlanMoves(const Axes& before, Clock::time_point at) {
  const bool moved = machine_.x != before.x || machine_.y != before.y || machine_.z != before.z;
  if (!moved || motionTime_.count() == 0) return;
  // A move planned while nothing runs starts once the firmware has begun its cycle.
  if (runUntil_ <= at) {
    runFrom_ = runUntil_ = at + startDelay_;
    restFrom_ = before;
    planned_.clear();
  }
  runUntil_ += motionTime_;
  planned_.push_back(lines_.size());
}

std::string GrblFake::StartupLineCommand(const std::string& text) {
  if (text == "$N") {
    std::string out;
    for (size_t n = 0; n < startupLines_.size(); ++n) out += "$N" + std::to_string(n) + "=" + startupLines_[n] + "\r\n";
    return out + "ok\r\n";
  }
  size_t read = 2;
  const std::optional<double> number = ReadNumber(text, read);
  if (!number) return Error(2);
  if (read >= text.size() || text[read] != '=') return Error(3);
  // Stored only while Idle, and only once the block has run.
  if (alarm_) return Error(8);
  if (*number < 0 || *number >= static_cast<double>(startupLines_.size())) return Error(3);
  const std::string block = text.substr(read + 1);
  const std::string out = ExecuteGCode(block);
  if (out.compare(0, 2, "ok") == 0) startupLines_[static_cast<size_t>(*number)] = block;
  return out;
}

void GrblFake::RunStartupLines(Clock::time_point at) {
  for (const std::string& block : startupLines_) {
    if (block.empty()) continue;
    const Axes before = machine_;
    std::string out = ExecuteGCode(block);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    Queue(">" + block + ":" + out + "\r\n", at);
    PlanMoves(before, at);
  }
}

std::vector<std::string> GrblFake::StartupLines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return startupLines_;
}

std::string GrblFake::ExecuteSystemCommand(const std::string& text, Clock::time_point at) {
  // The firmware takes "$", "$G" and "$X" in any state; "$$" but while it runs or holds; "$C" as it
  // enters check mode only while Idle; Grbl 1.1's jog while Idle or jogging; every other system
  // command only Idle or in Alarm. It is Idle while its planned moves have not started.
  const bool busy = moving_ || Running(at) || hold_;
  const bool jogging = Jogging(at);
  const bool grbl11 = dialect_ == Dialect::Grbl11;
  if (text == "$" || text == "$G" || text == "$X") {
    if (text == "$") return "[HLP:$$ $# $G $I $N $x=val $Nx=line $J=line $SLP $C $X $H ~ ! ? ctrl-x]\r\nok\r\n";
    if (text == "$G") return ModalReport() + "ok\r\n";
    alarm_ = false;
    return Message("Caution: Unlocked") + "ok\r\n";
  }
  if (text == "$$") return busy ? Error(8) : SettingsReport() + "ok\r\n";
  if (text == "$C") {
    // Leaving check mode resets the firmware; entering it needs no reset.
    if (!checkMode_ && (busy || jogging)) return Error(8);
    restartPending_ = checkMode_;
    checkMode_ = !checkMode_;
    return Message(checkMode_ ? "Enabled" : "Disabled") + "ok\r\n";
  }
  // Jogs and the commands taken only at rest need the state Idle (or Alarm): check mode is none.
  if (grbl11 && text.compare(0, 3, "$J=") == 0) return busy || checkMode_ ? Error(8) : Jog(text.substr(3), at);
  if (busy || jogging || checkMode_) return Error(8);
  if (text == "$SLP" && grbl11) {
    // Asleep, it drops the moves it had planned and not started.
    if (at < runFrom_) {
      machine_ = restFrom_;
      runFrom_ = runUntil_ = at;
      planned_.clear();
    }
    sleeping_ = true;
    return "ok\r\n";
  }
  if (text == "$#") return OffsetReport() + "ok\r\n";
  if (text == "$H") {
    // The firmware homes only with homing on ($22), and only at rest.
    if (settings_[22] != "1") return Error(5);
    if (homingAlarm_ == 0) {
      alarm_ = false;
      machine_ = Axes{};
      RunStartupLines(at);
      return "ok\r\n";
    }
    // A failed cycle raises its alarm and aborts: the firmware starts again, in Alarm, and what
    // waited in its receive buffer is lost.
    alarm_ = true;
    restartPending_ = true;
    return (grbl11 ? "ALARM:" + std::to_string(homingAlarm_) : "ALARM: Homing fail") + "\r\nok\r\n";
  }
  if (text.compare(0, 5, "$RST=") == 0) {
    const std::string what = text.substr(5);
    if (what != "$" && what != "#" && what != "*") return Error(3);
    if (what != "#") settings_ = DefaultSettings(dialect_);
    if (what != "$") {
      // Every coordinate system's origin, G54 to G59.
      g54_ = g92_ = Axes{};
      for (Axes& origin : otherSystems_) origin = Axes{};
    }
    if (what == "*") startupLines_.assign(startupLines_.size(), std::string());
    restartPending_ = true;
    return Message("Restoring defaults") + "ok\r\n";
  }
  if (text.compare(0, 2, "$N") == 0) return StartupLineCommand(text);
  // A setting written: its number and its value as the firmware's number reader reads them, the
  // setting the number's whole part.
  size_t read = 1;
  const std::optional<double> number = ReadNumber(text, read);
  if (!number) return Error(2);
  if (read >= text.size() || text[read] != '=') return Error(3);
  const size_t valueAt = ++read;
  if (!ReadNumber(text, read)) return Error(2);
  if (read != text.size() || *number < 0 || *number > 255) return Error(3);
  settings_[static_cast<int>(*number)] = text.substr(valueAt);
  return "ok\r\n";
}

std::string GrblFake::Jog(const std::string& words, Clock::time_point at) {
  // Grbl 1.1's jog: G20, G21, G90, G91 and G53 of its own, the parser's own where it has none, the
  // target and a feed rate; the parser keeps none of them.
  GcodeParserState jog = parser_;
  std::optional<double> feed;
  Axes target = machine_;
  bool machineCoordinates = false;
  std::map<char, double> axes;
  for (size_t i = 0; i < words.size();) {
    const char letter = words[i];
    double value = 0;
    const auto parsed = std::from_chars(words.data() + i + 1, words.data() + words.size(), value);
    if (parsed.ec != std::errc()) return Error(2);
    i = static_cast<size_t>(parsed.ptr - words.data());
    if (letter == 'G' && value == 53) {
      machineCoordinates = true;
    } else if (letter == 'G' && (value == 20 || value == 21 || value == 90 || value == 91)) {
      jog.Take(value);
    } else if (letter == 'F') {
      feed = value;
    } else if (letter == 'X' || letter == 'Y' || letter == 'Z') {
      axes[letter] = value;
    } else {
      return Error(16);
    }
  }
  if (!feed || *feed <= 0) return Error(22);
  const Axes offset = machineCoordinates ? Axes{} : WorkCoordinateOffset();
  double Axes::*const kAxes[] = {&Axes::x, &Axes::y, &Axes::z};
  const char kLetters[] = {'X', 'Y', 'Z'};
  for (int i = 0; i < 3; ++i) {
    const auto found = axes.find(kLetters[i]);
    if (found == axes.end()) continue;
    const double millimetres = jog.Millimetres(found->second);
    target.*kAxes[i] = jog.Incremental ? machine_.*kAxes[i] + millimetres : millimetres + offset.*kAxes[i];
  }
  const double rate = MoveRate(machine_, target, jog.Millimetres(*feed));
  lastRate_ = rate;
  // The jog starts as its line is taken, behind the jogs before it.
  jogUntil_ = std::max(jogUntil_, at) + std::chrono::duration_cast<Clock::duration>(
                                            std::chrono::duration<double>(60.0 * Distance(machine_, target) / rate));
  machine_ = target;
  return "ok\r\n";
}

double GrblFake::MoveRate(const Axes& from, const Axes& to, std::optional<double> feed) const {
  // The fastest rate at which no axis exceeds its maximum rate ($110-$112), and at most the feed
  // rate.
  const double deltas[] = {to.x - from.x, to.y - from.y, to.z - from.z};
  const double length = Distance(from, to);
  double rate = feed.value_or(std::numeric_limits<double>::infinity());
  for (int i = 0; i < 3; ++i) {
    if (deltas[i] == 0) continue;
    const auto found = settings_.find(110 + i);
    double maximum = 0;
    if (found == settings_.end() ||
        std::from_chars(found->second.data(), found->second.data() + found->second.size(), maximum).ec != std::errc()) {
      continue;
    }
    rate = std::min(rate, maximum * length / std::fabs(deltas[i]));
  }
  return rate;
}

std::string GrblFake::ExecuteGCode(const std::string& text) {
  static const std::set<double> kGCodes = {0,  1,  2,  3,  4,  10, 17, 18, 19, 20, 21, 38.2, 38.3, 43.1,
                                           49, 53, 54, 55, 56, 57, 58, 59, 80, 90, 91, 92, 93, 94};
  static const std::set<double> kMCodes = {0, 1, 2, 3, 4, 5, 8, 9, 30};
  std::vector<double> g;
  std::map<char, double> words;
  bool programEnd = false;
  for (size_t i = 0; i < text.size();) {
    const char letter = text[i];
    if (!std::isalpha(static_cast<unsigned char>(letter))) return Error(1);
    double value = 0;
    const auto parsed = std::from_chars(text.data() + i + 1, text.data() + text.size(), value);
    if (parsed.ec != std::errc()) return Error(2);
    i = static_cast<size_t>(parsed.ptr - text.data());
    if (letter == 'G') {
      if (!kGCodes.count(value)) return Error(20);
      g.push_back(value);
    } else if (letter == 'M') {
      if (!kMCodes.count(value)) return Error(20);
      programEnd = programEnd || value == 2 || value == 30;
    } else if (std::string("XYZFSPLTIJKN").find(letter) != std::string::npos) {
      words[letter] = value;
    } else {
      return Error(20);
    }
  }
  const auto has = [&](double code) { return std::find(g.begin(), g.end(), code) != g.end(); };
  const auto word = [&](char letter) -> std::optional<double> {
    const auto found = words.find(letter);
    if (found == words.end()) return std::nullopt;
    return found->second;
  };
  // The block's modes apply to its own words (its units to its F and its lengths); the parser
  // keeps them once the block is taken.
  GcodeParserState block = parser_;
  for (double code : g) block.Take(code);
  block.TakeFeed(parser_, word('F'));
  const auto millimetres = [&](char letter) -> std::optional<double> {
    const auto value = word(letter);
    if (!value) return std::nullopt;
    return block.Millimetres(*value);
  };
  const auto taken = [&] {
    if (programEnd) block.EndProgram();
    // A feed rate that inverse time gave or dropped is the firmware's own from then on.
    if (block.InverseTime || parser_.InverseTime) feedRequired_ = true;
    parser_ = block;
    return std::string("ok\r\n");
  };
  if (const int refusal = block.GrblRefusal(g, words, dialect_ == Dialect::Grbl11, !feedRequired_)) {
    return Error(refusal);
  }
  // Check mode parses and answers, and runs nothing.
  if (checkMode_) return taken();
  double Axes::*const kAxes[] = {&Axes::x, &Axes::y, &Axes::z};
  const char kLetters[] = {'X', 'Y', 'Z'};
  // The tool length offset counts in Z only.
  const Axes tool{0, 0, toolLengthOffset_};
  if (has(10)) {
    // L2: the origin in machine coordinates; L20: the origin at which the machine stands at the
    // given position, counting the G92 and tool length offsets. P0 is the active coordinate system.
    const std::optional<double> l = word('L');
    const std::optional<double> p = word('P');
    if ((l != 2.0 && l != 20.0) || !p || *p < 0 || *p > 6 || *p != std::floor(*p)) return Error(20);
    const int system = *p == 0 ? block.CoordinateSystem : static_cast<int>(*p);
    Axes& origin = CoordinateSystem(system);
    for (int i = 0; i < 3; ++i) {
      if (auto v = millimetres(kLetters[i])) {
        origin.*kAxes[i] = l == 2.0 ? *v : machine_.*kAxes[i] - g92_.*kAxes[i] - tool.*kAxes[i] - *v;
      }
    }
    return taken();
  }
  if (has(92)) {
    const Axes& origin = CoordinateSystem(block.CoordinateSystem);
    for (int i = 0; i < 3; ++i) {
      if (auto v = millimetres(kLetters[i])) g92_.*kAxes[i] = machine_.*kAxes[i] - origin.*kAxes[i] - tool.*kAxes[i] - *v;
    }
    return taken();
  }
  // Grbl's dynamic tool length offset: G43.1 with a Z word, cancelled by G49.
  if (has(43.1) || has(49)) {
    const auto z = millimetres('Z');
    if (has(43.1) == !z || words.count('X') || words.count('Y')) return Error(20);
    toolLengthOffset_ = z.value_or(0);
    return taken();
  }
  // G53 moves in machine coordinates, for its own line.
  const Axes offset = has(53) ? Axes{} : WorkCoordinateOffset(block.CoordinateSystem);
  if ((block.Motion == 38.2 || block.Motion == 38.3) && (has(block.Motion) || millimetres('Z'))) {
    const auto z = millimetres('Z');
    if (!z) return Error(20);
    const double target = block.Incremental ? machine_.z + *z : *z + offset.z;
    const bool touched = probeContact_ && *probeContact_ <= machine_.z && *probeContact_ >= target;
    machine_.z = touched ? *probeContact_ : target;
    lastProbe_ = machine_;
    lastProbeSucceeded_ = touched;
    const std::string result = "[PRB:" + Coordinates(lastProbe_) + (touched ? ":1" : ":0") + "]\r\n";
    if (touched || block.Motion == 38.3) return result + taken();
    // G38.2 that touched nothing raises the alarm. Grbl 1.1 answers the line then, and takes "$X";
    // Grbl 0.9 answers nothing more, and takes no line until a reset.
    alarm_ = true;
    if (dialect_ == Dialect::Grbl11) return "ALARM:5\r\n" + result + taken();
    taken();
    probeStuck_ = true;
    return "ALARM: Probe fail\r\n";
  }
  const Axes from = machine_;
  for (int i = 0; i < 3; ++i) {
    if (auto v = millimetres(kLetters[i])) {
      machine_.*kAxes[i] = block.Incremental ? machine_.*kAxes[i] + *v : *v + offset.*kAxes[i];
    }
  }
  // G0 moves at the axes' maximum rates, whatever its F word; G1 to G3 at the feed rate.
  if (Distance(from, machine_) > 0) {
    lastRate_ = MoveRate(from, machine_,
                         block.Motion == 0 ? std::nullopt : std::optional<double>(block.FeedMillimetres));
  }
  return taken();
}

GrblFake::Axes& GrblFake::CoordinateSystem(int system) { return system <= 1 ? g54_ : otherSystems_[system - 2]; }

const GrblFake::Axes& GrblFake::CoordinateSystem(int system) const {
  return system <= 1 ? g54_ : otherSystems_[system - 2];
}

GrblFake::Axes GrblFake::WorkCoordinateOffset() const { return WorkCoordinateOffset(parser_.CoordinateSystem); }

GrblFake::Axes GrblFake::WorkCoordinateOffset(int system) const {
  const Axes& origin = CoordinateSystem(system);
  return {origin.x + g92_.x, origin.y + g92_.y, origin.z + g92_.z + toolLengthOffset_};
}

bool GrblFake::ReportsInches() const {
  const auto found = settings_.find(13);
  double value = 0;
  return found != settings_.end() &&
         std::from_chars(found->second.data(), found->second.data() + found->second.size(), value).ec == std::errc() &&
         value != 0;
}

std::string GrblFake::Length(double millimetres) const {
  return ReportsInches() ? Fixed(millimetres / kMillimetresPerInch, 4) : Fixed(millimetres);
}

std::string GrblFake::Coordinates(const Axes& a) const {
  return Length(a.x) + "," + Length(a.y) + "," + Length(a.z);
}

bool GrblFake::InMotion(Clock::time_point at) const {
  // A hold that has brought the axes to rest holds what motion is left.
  return hold_ ? Stopping(at) : moving_ || Running(at) || Jogging(at);
}

bool GrblFake::Jogging(Clock::time_point at) const { return at < jogUntil_; }

void GrblFake::CancelJog(Clock::time_point at) {
  // The axes slow down to rest; the rest of the jog is dropped.
  jogUntil_ = std::min(jogUntil_, at + holdTime_);
}

bool GrblFake::Running(Clock::time_point at) const { return at >= runFrom_ && at < runUntil_; }

bool GrblFake::Stopping(Clock::time_point at) const { return hold_ && at < stoppingUntil_; }

std::string GrblFake::StatusReport(Clock::time_point at) const {
  const bool moving = moving_ || Running(at);
  const Axes offset = WorkCoordinateOffset();
  // While a hold slows the axes down, X is still on its way to where they come to rest: 0.2 mm
  // short of it for each 20 ms left, as the firmware counts its steps in segments.
  Axes machine = machine_;
  if (Stopping(at)) {
    const auto segment = std::chrono::milliseconds(20);
    machine.x -= 0.2 * static_cast<double>((stoppingUntil_ - at + segment - Clock::duration(1)) / segment);
  }
  const Axes work{machine.x - offset.x, machine.y - offset.y, machine.z - offset.z};
  // The positions that the status report mask ($10) asks for.
  int mask = 0;
  const auto found = settings_.find(10);
  if (found != settings_.end()) std::from_chars(found->second.data(), found->second.data() + found->second.size(), mask);
  if (dialect_ == Dialect::Grbl09) {
    const char* state = alarm_ ? "Alarm" : door_ ? "Door" : hold_ ? "Hold" : moving ? "Run" : checkMode_ ? "Check" : "Idle";
    return std::string("<") + state + ((mask & 1) ? ",MPos:" + Coordinates(machine) : "") +
           ((mask & 2) ? ",WPos:" + Coordinates(work) : "") +
           ((mask & 4) ? ",Buf:" + std::to_string(HeldMoves(at)) : "") +
           ((mask & 8) ? ",RX:" + std::to_string(ring_.size()) : "") + ",Lim:000>\r\n";
  }
  const char* state = alarm_   ? "Alarm"
                      : sleeping_ ? "Sleep"
                      : door_    ? "Door:0"
                      : hold_    ? (Stopping(at) || holdStuck_ ? "Hold:1" : "Hold:0")
                      : Jogging(at) ? "Jog"
                      : moving   ? "Run"
                      : checkMode_ ? "Check"
                                 : "Idle";
  const std::string buffers = (mask & 2) ? "|Bf:" + std::to_string(PlannerBlocks() - HeldMoves(at)) + "," +
                                               std::to_string(ReceiveBufferSize() - ring_.size())
                                         : "";
  return std::string("<") + state + ((mask & 1) ? "|MPos:" + Coordinates(machine) : "|WPos:" + Coordinates(work)) + buffers +
         "|FS:0,0|WCO:" + Coordinates(offset) +
         "|Ov:" + std::to_string(feedOverride_) + "," + std::to_string(rapidOverride_) + "," +
         std::to_string(spindleOverride_) + ">\r\n";
}

std::string GrblFake::OffsetReport() const {
  const Axes zero;
  std::string out;
  for (int system = 1; system <= 6; ++system) {
    out += "[G" + std::to_string(53 + system) + ":" + Coordinates(CoordinateSystem(system)) + "]\r\n";
  }
  out += "[G28:" + Coordinates(zero) + "]\r\n[G30:" + Coordinates(zero) + "]\r\n";
  out += "[G92:" + Coordinates(g92_) + "]\r\n[TLO:" + Length(toolLengthOffset_) + "]\r\n";
  out += "[PRB:" + Coordinates(lastProbe_) + (lastProbeSucceeded_ ? ":1" : ":0") + "]\r\n";
  return out;
}

std::string GrblFake::ModalReport() const {
  // The feed rate as the firmware reports it: in millimetres a minute, whole (Grbl 0.9 writes a
  // point after it), or with "$13=1" in inches a minute with one decimal.
  const bool inches = ReportsInches();
  const std::string feed = inches ? Fixed(parser_.FeedMillimetres / kMillimetresPerInch, 1)
                                  : std::to_string(std::lround(parser_.FeedMillimetres)) +
                                        (dialect_ == Dialect::Grbl09 ? "." : "");
  const std::string words = parser_.GrblWords() + " M5 M9 T0";
  if (dialect_ == Dialect::Grbl09) return "[" + words + " F" + feed + " S0.]\r\n";
  return "[GC:" + words + " F" + feed + " S0]\r\n";
}

std::string GrblFake::ModalState() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ModalReport();
}

std::string GrblFake::SettingsReport() const {
  std::string out;
  for (const auto& [number, value] : settings_) {
    out += "$" + std::to_string(number) + "=" + value;
    if (dialect_ == Dialect::Grbl09) out += " (setting " + std::to_string(number) + ")";
    out += "\r\n";
  }
  return out;
}

std::string GrblFake::Message(const std::string& text) const {
  return (dialect_ == Dialect::Grbl11 ? "[MSG:" : "[") + text + "]\r\n";
}

std::string GrblFake::Error(int code) const {
  if (dialect_ == Dialect::Grbl11) return "error:" + std::to_string(code) + "\r\n";
  static const std::map<int, std::string> kTexts = {{1, "Expected command letter"},
                                                    {2, "Bad number format"},
                                                    {3, "Invalid statement"},
                                                    {5, "Setting disabled"},
                                                    {8, "Not idle"},
                                                    {9, "Alarm lock"},
                                                    {11, "Line overflow"},
                                                    {16, "Invalid jog command"},
                                                    {20, "Unsupported command"},
                                                    {22, "Undefined feed rate"}};
  // The other errors of its G-code parser by their numbers.
  const auto text = kTexts.find(code);
  return "error: " + (text != kTexts.end() ? text->second : "Invalid gcode ID:" + std::to_string(code)) + "\r\n";
}

void GrblFake::Reboot() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Restart(Clock::now());
  }
  changed_.notify_all();
  Wake();
}

void GrblFake::SetHomingEnabled(bool enabled) {
  std::lock_guard<std::mutex> lock(mutex_);
  settings_[22] = enabled ? "1" : "0";
}

void GrblFake::SetHomingAlarm(int code) {
  std::lock_guard<std::mutex> lock(mutex_);
  homingAlarm_ = code;
}

bool GrblFake::Held() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return hold_;
}

bool GrblFake::DoorOpened() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return door_;
}

bool GrblFake::FloodCoolant() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return floodCoolant_;
}

bool GrblFake::MistCoolant() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return mistCoolant_;
}

bool GrblFake::SpindleStopped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return spindleStopped_;
}

void GrblFake::RaiseAlarm() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    alarm_ = true;
    // The axes stop at once.
    runUntil_ = stoppingUntil_ = Clock::now();
    heldMotion_ = Clock::duration::zero();
    planned_.clear();
    Queue(dialect_ == Dialect::Grbl11 ? "ALARM:1\r\n[MSG:Reset to continue]\r\n"
                                      : "ALARM: Hard limit\r\n[Reset to continue]\r\n",
          Clock::now());
  }
  changed_.notify_all();
  Wake();
}

std::vector<std::string> GrblFake::Lines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_;
}

size_t GrblFake::LineCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_.size();
}

std::string GrblFake::RealtimeBytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return realtime_;
}

std::vector<size_t> GrblFake::ResetsAtLine() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return resets_;
}

std::vector<size_t> GrblFake::RealtimeBytesAtLine() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return realtimeAtLine_;
}

int GrblFake::Opens() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return opens_;
}

bool GrblFake::Overflowed() const { return DroppedBytes() > 0; }

size_t GrblFake::DroppedBytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dropped_;
}

GrblFake::Axes GrblFake::MachinePosition() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return machine_;
}

GrblFake::Axes GrblFake::WorkPosition() const {
  std::lock_guard<std::mutex> lock(mutex_);
  const Axes offset = WorkCoordinateOffset();
  return {machine_.x - offset.x, machine_.y - offset.y, machine_.z - offset.z};
}

int GrblFake::FeedOverride() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return feedOverride_;
}

int GrblFake::SpindleOverride() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return spindleOverride_;
}

void GrblFake::SetLineTime(std::chrono::microseconds time) {
  std::lock_guard<std::mutex> lock(mutex_);
  lineTime_ = time;
}

void GrblFake::SetGreetsOnOpen(bool greets) {
  std::lock_guard<std::mutex> lock(mutex_);
  greetsOnOpen_ = greets;
}

void GrblFake::SetMoving(bool moving) {
  std::lock_guard<std::mutex> lock(mutex_);
  moving_ = moving;
}

void GrblFake::SetMotionTime(std::chrono::microseconds time) {
  std::lock_guard<std::mutex> lock(mutex_);
  motionTime_ = time;
}

bool GrblFake::InMotion() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return InMotion(Clock::now());
}

void GrblFake::SetHomingTime(std::chrono::microseconds time) {
  std::lock_guard<std::mutex> lock(mutex_);
  homingTime_ = time;
}

void GrblFake::SetMotionStartDelay(std::chrono::microseconds delay) {
  std::lock_guard<std::mutex> lock(mutex_);
  startDelay_ = delay;
}

size_t GrblFake::LineInMotion() const {
  std::lock_guard<std::mutex> lock(mutex_);
  const size_t held = HeldMoves(Clock::now());
  return held == 0 ? 0 : planned_[planned_.size() - held];
}

bool GrblFake::HasMovesLeft() const {
  std::lock_guard<std::mutex> lock(mutex_);
  const Clock::time_point now = Clock::now();
  return moving_ || now < runUntil_ || Jogging(now);
}

std::optional<double> GrblFake::LastMoveRate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastRate_;
}

void GrblFake::SetHoldTime(std::chrono::microseconds time) {
  std::lock_guard<std::mutex> lock(mutex_);
  holdTime_ = time;
}

int GrblFake::ResetsInMotion() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return resetsInMotion_;
}

void GrblFake::SetHoldStuck(bool stuck) {
  std::lock_guard<std::mutex> lock(mutex_);
  holdStuck_ = stuck;
}

void GrblFake::SetOutputHeld(bool held) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    outputHeld_ = held;
  }
  Wake();
}

void GrblFake::SetSilent(bool silent) {
  std::lock_guard<std::mutex> lock(mutex_);
  silent_ = silent;
}

void GrblFake::GarbleAnswerOfLine(size_t line) {
  std::lock_guard<std::mutex> lock(mutex_);
  garbledLine_ = line;
}

void GrblFake::SetChatter(bool chatter) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    chatter_ = chatter;
  }
  // Writes of chatter never wait: the fake's thread must go on taking lines.
  const int flags = ::fcntl(terminal_.MasterFd(), F_GETFL);
  ::fcntl(terminal_.MasterFd(), F_SETFL, chatter ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);
  Wake();
}

size_t GrblFake::ChatterLines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return chatterLines_;
}

void GrblFake::SetLinePause(std::chrono::microseconds time) {
  std::lock_guard<std::mutex> lock(mutex_);
  linePause_ = time;
}

void GrblFake::SetBaudRate(int baudRate) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Eight data bits between a start and a stop bit.
  byteTime_ = baudRate > 0 ? std::chrono::nanoseconds(10'000'000'000LL / baudRate) : std::chrono::nanoseconds(0);
}

void GrblFake::SetProbeContact(std::optional<double> machineZ) {
  std::lock_guard<std::mutex> lock(mutex_);
  probeContact_ = machineZ;
}

bool GrblFake::WaitUntil(const std::function<bool()>& condition,
                         std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + ForThisBuild(timeout);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(2));
  }
  return true;
}
