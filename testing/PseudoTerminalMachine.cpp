#include "testing/PseudoTerminalMachine.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

PseudoTerminalMachine::PseudoTerminalMachine(std::size_t bufferBytes,
                                             std::chrono::milliseconds lineDelay)
    : bufferBytes_(bufferBytes), lineDelay_(lineDelay) {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    throw std::runtime_error("cannot make a pseudo-terminal");
  }
  char name[128];
  if (::ptsname_r(master_, name, sizeof(name)) != 0) throw std::runtime_error("no terminal name");
  devicePath_ = name;
  // Held open so the far end never sees a hang-up between the controller's connections, and
  // raw from the start so nothing is echoed before the controller sets the line up.
  slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios settings{};
  if (slave_ < 0 || ::tcgetattr(slave_, &settings) != 0) throw std::runtime_error("no terminal");
  ::cfmakeraw(&settings);
  ::tcsetattr(slave_, TCSANOW, &settings);
  if (::pipe2(stopPipe_, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
}

PseudoTerminalMachine::~PseudoTerminalMachine() {
  Stop();
  for (int fd : {master_, slave_, stopPipe_[0], stopPipe_[1]}) {
    if (fd >= 0) ::close(fd);
  }
}

void PseudoTerminalMachine::Start() { thread_ = std::thread([this] { Run(); }); }

void PseudoTerminalMachine::Stop() {
  if (!thread_.joinable()) return;
  const char stop = 's';
  (void)::write(stopPipe_[1], &stop, 1);
  thread_.join();
}

void PseudoTerminalMachine::Send(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t count = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;
    done += static_cast<std::size_t>(count);
  }
}

std::vector<std::string> PseudoTerminalMachine::Received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

bool PseudoTerminalMachine::WaitFor(
    const std::function<bool(const std::vector<std::string>&)>& test,
    std::chrono::seconds bound) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, bound, [&] { return test(received_); });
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
    int timeout = -1;
    if (lineWaiting) {
      const auto due = lastLine + lineDelay_;
      timeout = static_cast<int>(std::max<long long>(
          0, std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now())
                 .count()));
    }
    pollfd fds[2] = {{master_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, timeout) < 0 && errno != EINTR) return;
    if (fds[1].revents & POLLIN) return;
    if (fds[0].revents & POLLIN) {
      char bytes[512];
      const ssize_t count = ::read(master_, bytes, sizeof(bytes));
      if (count > 0) Take(bytes, static_cast<std::size_t>(count));
    }
    const std::size_t end = buffer_.find('\n');
    if (end == std::string::npos || std::chrono::steady_clock::now() < lastLine + lineDelay_) continue;
    std::string line = buffer_.substr(0, end);
    buffer_.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lastLine = std::chrono::steady_clock::now();
    Record(line);
    OnLine(line);
  }
}
