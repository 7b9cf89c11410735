/*
 * Plays a serial machine on one thread that polls the terminal and a stop pipe. Run passes
 * arriving bytes to Take, which handles real-time bytes at once and buffers the rest; Run then
 * takes at most one whole line a round, spaced by the line delay. Lines and real-time bytes alike
 * go to Record, which wakes the waiting tests, and then to the derived class's handler. The mutex
 * guards the received entries and the overflow flag, while buffer_ stays with the thread.
 */
#include "testing/PseudoTerminalMachine.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "testing/Slowdown.h"

PseudoTerminalMachine::PseudoTerminalMachine(std::size_t bufferBytes,
                                             std::chrono::milliseconds lineDelay)
    : bufferBytes_(bufferBytes), lineDelay_(lineDelay) {
  slave_ = ::open(terminal_.SlaveName().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0 || ::pipe2(stopPipe_, O_CLOEXEC) != 0) {
    throw std::runtime_error("cannot set up the pseudo-terminal");
  }
}

PseudoTerminalMachine::~PseudoTerminalMachine() {
  Stop();
  for (int fd : {slave_, stopPipe_[0], stopPipe_[1]}) {
    if (fd >= 0) ::close(fd);
  }
}

void PseudoTerminalMachine::Start() { thread_ = std::thread([this] { Run(); }); }

void PseudoTerminalMachine::Stop() {
  // Makes a second call harmless: the derived destructor stops the thread while its virtual
  // methods still exist, and the base destructor calls this again.
  if (!thread_.joinable()) return;
  // A byte in the pipe wakes the thread even from a poll without a time limit.
  const char stop = 's';
  (void)::write(stopPipe_[1], &stop, 1);
  thread_.join();
}

void PseudoTerminalMachine::Send(const std::string& bytes) { terminal_.Write(bytes); }

std::vector<std::string> PseudoTerminalMachine::Received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

bool PseudoTerminalMachine::WaitFor(
    const std::function<bool(const std::vector<std::string>&)>& test,
    std::chrono::seconds bound) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // The test runs with the mutex held, so it must not call Received or Overflowed, which lock it
  // too.
  return changed_.wait_for(lock, ForThisBuild(bound), [&] { return test(received_); });
}

bool PseudoTerminalMachine::WaitForLine(const std::string& line, std::chrono::seconds bound) const {
  return WaitFor(
      [&](const std::vector<std::string>& lines) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
      },
      bound);
}

bool PseudoTerminalMachine::Overflowed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return overflowed_;
}

void PseudoTerminalMachine::Record(const std::string& entry) {
  std::lock_guard<std::mutex> lock(mutex_);
  received_.push_back(entry);
  changed_.notify_all();
}

void PseudoTerminalMachine::Take(const char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (IsRealtime(bytes[i])) {
      // Recorded before the handler runs, so a test that sees the answer also finds the entry that
      // caused it.
      Record(std::string(1, bytes[i]));
      OnRealtime(bytes[i]);
    } else if (bufferBytes_ != 0 && buffer_.size() >= bufferBytes_) {
      std::lock_guard<std::mutex> lock(mutex_);
      overflowed_ = true;
    } else {
      buffer_ += bytes[i];
    }
  }
}

void PseudoTerminalMachine::Run() {
  auto lastLine = std::chrono::steady_clock::now();
  for (;;) {
    const bool lineWaiting = buffer_.find('\n') != std::string::npos;
    // Without a whole line there is nothing to time, so poll waits until bytes or a stop arrive.
    int timeout = -1;
    if (lineWaiting) {
      const auto due = lastLine + lineDelay_;
      // An overdue line gives 0, since a negative timeout would make poll wait without limit.
      timeout = static_cast<int>(std::max<long long>(
          0, std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now())
                 .count()));
    }
    pollfd fds[2] = {{terminal_.MasterFd(), POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, timeout) < 0 && errno != EINTR) return;
    // A stop comes before everything else: unread bytes and buffered lines are left where they
    // are.
    if (fds[1].revents & POLLIN) return;
    if (fds[0].revents & POLLIN) {
      char bytes[512];
      const ssize_t count = ::read(terminal_.MasterFd(), bytes, sizeof(bytes));
      if (count > 0) Take(bytes, static_cast<std::size_t>(count));
    }
    const std::size_t end = buffer_.find('\n');
    // The wait was cut to whole milliseconds, so poll may return slightly early; the line then
    // stays for another round.
    if (end == std::string::npos || std::chrono::steady_clock::now() < lastLine + lineDelay_) continue;
    std::string line = buffer_.substr(0, end);
    buffer_.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The delay counts from here, so time spent in OnLine is part of it.
    lastLine = std::chrono::steady_clock::now();
    Record(line);
    OnLine(line);
  }
}
