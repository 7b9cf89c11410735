/*
 * One thread carries the bytes both ways between the host's pseudo-terminal and the device,
 * waiting in poll on both and on a stop and a wake event. The host's bytes are written on in the
 * round that reads them. The device's bytes gather in a buffer, from which each round takes what
 * the piece mode, a hold and the lines to lose let through. Tests change these settings under the
 * mutex, which the thread lets go before it writes to either side.
 */
#include "testing/SerialRelay.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

// Long enough for the host's port to read one byte before the next comes.
constexpr std::chrono::microseconds kByteGap(300);

void Signal(int event) {
  const uint64_t one = 1;
  if (::write(event, &one, sizeof one) < 0) ADD_FAILURE() << "cannot signal the relay: " << std::strerror(errno);
}

}  // namespace

SerialRelay::SerialRelay(const std::string& devicePath) {
  device_ = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  stopEvent_ = ::eventfd(0, EFD_CLOEXEC);
  wakeEvent_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (device_ < 0 || stopEvent_ < 0 || wakeEvent_ < 0) {
    ADD_FAILURE() << "cannot relay " << devicePath << ": " << std::strerror(errno);
    return;
  }
  // Raw mode, so that the terminal layer neither echoes, nor translates line ends, nor keeps bytes
  // back until a line is full.
  termios settings{};
  ::tcgetattr(device_, &settings);
  ::cfmakeraw(&settings);
  ::tcsetattr(device_, TCSANOW, &settings);
  thread_ = std::thread([this] { Run(); });
}

SerialRelay::~SerialRelay() {
  // Run polls the descriptors, so it must have ended before they close. No thread was started if
  // one of them failed to open.
  if (thread_.joinable()) {
    Signal(stopEvent_);
    thread_.join();
  }
  for (int fd : {device_, stopEvent_, wakeEvent_}) {
    if (fd >= 0) ::close(fd);
  }
}

void SerialRelay::SetPieces(Pieces pieces) {
  std::lock_guard<std::mutex> lock(mutex_);
  pieces_ = pieces;
}

void SerialRelay::RandomPieces(unsigned seed) {
  std::lock_guard<std::mutex> lock(mutex_);
  pieces_ = Pieces::Random;
  random_.seed(seed);
  NextPiece();
}

// Draws a length of 1 to 40 bytes and a hold of 0 to 60000 microseconds, ends included.
void SerialRelay::NextPiece() {
  pieceLength_ = std::uniform_int_distribution<size_t>(1, PieceBytes)(random_);
  pieceHold_ = std::chrono::microseconds(std::uniform_int_distribution<long>(
      0, std::chrono::duration_cast<std::chrono::microseconds>(JoinTime).count())(random_));
}

void SerialRelay::LoseNextLineWith(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  losses_.push_back(text);
}

void SerialRelay::Hold() {
  std::lock_guard<std::mutex> lock(mutex_);
  held_ = true;
}

void SerialRelay::Release() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = false;
  }
  // During a hold poll has no timeout, so without a wake the bytes would stay until something else
  // happened.
  Wake();
}

void SerialRelay::Wake() { Signal(wakeEvent_); }

void SerialRelay::Run() {
  for (;;) {
    Clock::time_point passAt;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      passAt = NextPassTime();
    }
    int timeout = -1;
    if (passAt != Clock::time_point::max()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(passAt - Clock::now()).count();
      // The cast drops the fraction: 2.7 ms left gives 2, and one more lets poll return after the
      // time instead of just before it. A time long past is raised to 0, as a negative timeout
      // would wait without end.
      timeout = static_cast<int>(std::max<long long>(left + 1, 0));
    }
    pollfd fds[4] = {{stopEvent_, POLLIN, 0}, {wakeEvent_, POLLIN, 0}, {host_.MasterFd(), POLLIN, 0},
                     {device_, POLLIN, 0}};
    if (::poll(fds, 4, timeout) < 0 && errno != EINTR) return;
    if (fds[0].revents) return;
    char bytes[4096];
    if (fds[1].revents & POLLIN) {
      // One read resets the event's counter, so several wakes before it count as one.
      uint64_t count = 0;
      if (::read(wakeEvent_, &count, sizeof count) < 0) continue;
    }
    // The host's bytes go through at once. A host that has closed its port gives a hang-up until it
    // opens it again.
    if (fds[2].revents & POLLIN) {
      const ssize_t n = ::read(host_.MasterFd(), bytes, sizeof bytes);
      if (n > 0 && ::write(device_, bytes, static_cast<size_t>(n)) != n) ADD_FAILURE() << "cannot write to the device";
    } else if (fds[2].revents & (POLLHUP | POLLERR)) {
      // Poll returns at once as long as the hang-up lasts; the pause keeps the loop from spinning.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (fds[3].revents & POLLIN) {
      const ssize_t n = ::read(device_, bytes, sizeof bytes);
      if (n > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only the first byte sets the time, so later ones join it without prolonging the wait.
        if (waiting_.empty()) waitingSince_ = Clock::now();
        waiting_.append(bytes, static_cast<size_t>(n));
      }
    }
    std::string pass;
    Pieces pieces;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      pass = TakePassable(Clock::now());
      pieces = pieces_;
    }
    if (pieces != Pieces::Bytes) {
      if (!pass.empty()) host_.Write(pass);
      continue;
    }
    for (char byte : pass) {
      host_.Write(std::string(1, byte));
      std::this_thread::sleep_for(kByteGap);
    }
  }
}

Clock::time_point SerialRelay::NextPassTime() const {
  if (held_ || waiting_.empty()) return Clock::time_point::max();
  if (pieces_ == Pieces::Joined) return waitingSince_ + JoinTime;
  if (pieces_ == Pieces::Random) return waitingSince_ + pieceHold_;
  return Clock::time_point::max();
}

std::string SerialRelay::TakePassable(Clock::time_point now) {
  if (held_) return {};
  if (pieces_ == Pieces::Joined && now < waitingSince_ + JoinTime) return {};
  if (pieces_ == Pieces::Random && now < waitingSince_ + pieceHold_) return {};
  // A line to be lost is looked for whole: while one is awaited, only whole lines pass.
  for (auto loss = losses_.begin(); loss != losses_.end();) {
    const size_t found = waiting_.find(*loss);
    const size_t end = found == std::string::npos ? found : waiting_.find('\n', found);
    if (end == std::string::npos) {
      ++loss;
      continue;
    }
    // With "ok\nerror:9\nok\n" waiting and "error" to be lost, found is 3 and end is 10; the line
    // break before it is at 2, so bytes 3 to 10 go and "ok\nok\n" stays.
    const size_t start = waiting_.rfind('\n', found);
    const size_t from = start == std::string::npos ? 0 : start + 1;
    waiting_.erase(from, end + 1 - from);
    loss = losses_.erase(loss);
  }
  size_t passable = waiting_.size();
  if (!losses_.empty()) {
    // An unfinished line may still turn out to be the one to lose: of "ok\nerr" only the first 3
    // bytes pass.
    const size_t lastEnd = waiting_.rfind('\n');
    passable = lastEnd == std::string::npos ? 0 : lastEnd + 1;
  }
  if (pieces_ == Pieces::Random && passable > 0) {
    passable = std::min(passable, pieceLength_);
    NextPiece();
  }
  std::string pass = waiting_.substr(0, passable);
  waiting_.erase(0, passable);
  // What stays behind starts a new wait. With the old time, already past, joined mode would poll
  // without a pause while an unfinished line is kept back.
  if (!waiting_.empty()) waitingSince_ = now;
  return pass;
}
