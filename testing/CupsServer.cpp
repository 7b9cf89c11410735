/*
 * Runs a private CUPS scheduler whose one queue prints to a loopback port of this object, so that
 * a test can read the bytes of a job. The constructor opens the port, writes the configuration
 * into a temporary folder, starts the receiving thread and forks the scheduler. The thread puts
 * the bytes of each connection into jobs_, and WaitForJob takes the oldest. The destructor stops
 * the scheduler first, then wakes and joins the thread, and closes the descriptors last.
 */
#include "testing/CupsServer.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include <boost/filesystem/operations.hpp>

#include "testing/Slowdown.h"

namespace {

constexpr const char kScheduler[] = "/usr/sbin/cupsd";

// Waits without limit until fd has something to read or the stop pipe does; the stop wins when
// both are ready. A failed poll counts as a stop too.
bool Readable(int fd, int stopFd) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
  while (::poll(fds, 2, -1) < 0) {
    if (errno != EINTR) return false;
  }
  return (fds[1].revents & POLLIN) == 0;
}

}  // namespace

CupsServer::CupsServer(const std::string& queueName) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  // The port is left 0 for the system to choose, and getsockname stores the choice in address for
  // printers.conf below. Listening starts before the scheduler does, so its first job already
  // finds the port open.
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener_, 4) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::pipe2(stopPipe_, O_CLOEXEC) != 0) {
    throw std::runtime_error("cannot set up the queue's device port");
  }
  const std::string root = folder_.Native();
  for (const char* sub : {"spool", "tmp", "cache", "state", "ppd"}) {
    boost::filesystem::create_directories(folder_.Path() / sub);
  }
  folder_.WriteFile("cupsd.conf",
                    "Listen " + Socket() + "\n"
                    "LogLevel info\n"
                    "WebInterface No\n"
                    "Browsing No\n"
                    "DefaultAuthType None\n"
                    "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                    "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
  folder_.WriteFile("cups-files.conf",
                    "ServerRoot " + root + "\n"
                    "RequestRoot " + root + "/spool\n"
                    "TempDir " + root + "/tmp\n"
                    "CacheDir " + root + "/cache\n"
                    "StateDir " + root + "/state\n"
                    "ErrorLog " + root + "/error_log\n"
                    "AccessLog " + root + "/access_log\n"
                    "PageLog " + root + "/page_log\n"
                    "Printcap " + root + "/printcap\n");
  folder_.WriteFile("printers.conf",
                    "<Printer " + queueName + ">\n"
                    "DeviceURI socket://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "\n"
                    "State Idle\n"
                    "Accepting Yes\n"
                    "</Printer>\n");

  receiver_ = std::thread([this] { Receive(); });
  // Both paths are built before the fork: the receiving thread is already running, and the child
  // of a process with several threads may not allocate memory safely before exec.
  const std::string config = root + "/cupsd.conf";
  const std::string files = root + "/cups-files.conf";
  scheduler_ = ::fork();
  // -f keeps the scheduler in the foreground, so the forked process id stays the one to signal and
  // wait for. If exec fails, _exit ends the child without running the test program's exit
  // handlers.
  if (scheduler_ == 0) {
    ::execl(kScheduler, kScheduler, "-f", "-c", config.c_str(), "-s", files.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // A scheduler that cannot be started or does not answer leaves running_ false; it does not
  // throw.
  running_ = scheduler_ > 0 && WaitUntilAnswering(std::chrono::seconds(20));
}

CupsServer::~CupsServer() {
  StopScheduler();
  // The byte is never read, so the pipe stays readable and ends both the inner and the outer loop
  // of Receive.
  if (stopPipe_[1] >= 0) {
    const char stop = 's';
    (void)::write(stopPipe_[1], &stop, 1);
  }
  if (receiver_.joinable()) receiver_.join();
  for (int fd : {listener_, stopPipe_[0], stopPipe_[1]}) {
    if (fd >= 0) ::close(fd);
  }
}

std::string CupsServer::Socket() const { return folder_.Native() + "/cups.sock"; }

std::string CupsServer::Log() const {
  return TemporaryFolder::ReadFile(folder_.Path() / "error_log");
}

bool CupsServer::WaitForJob(std::string& bytes, std::chrono::seconds bound) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The condition also covers a job that arrived before the call. On a timeout bytes stays
  // unchanged.
  if (!received_.wait_for(lock, ForThisBuild(bound), [this] { return !jobs_.empty(); })) return false;
  bytes = std::move(jobs_.front());
  jobs_.pop_front();
  return true;
}

// Each job arrives on a connection of its own, which the backend closes when the job is sent.
void CupsServer::Receive() {
  while (Readable(listener_, stopPipe_[0])) {
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    std::string job;
    char buffer[4096];
    // If the stop comes in the middle of a job, the bytes received so far are still queued.
    while (Readable(connection, stopPipe_[0])) {
      const ssize_t count = ::read(connection, buffer, sizeof(buffer));
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) break;
      job.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(connection);
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(job));
    received_.notify_all();
  }
}

bool CupsServer::WaitUntilAnswering(std::chrono::seconds bound) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = Socket();
  // The path and its terminator must fit the fixed array of the socket address; a longer temporary
  // path cannot be connected to.
  if (path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

  const auto deadline = std::chrono::steady_clock::now() + ForThisBuild(bound);
  while (std::chrono::steady_clock::now() < deadline) {
    // The scheduler has ended already and is reaped here. Its id is forgotten, so that
    // StopScheduler does not signal a process that may have taken it over.
    if (::waitpid(scheduler_, nullptr, WNOHANG) == scheduler_) {
      scheduler_ = -1;
      return false;
    }
    // A connection succeeds as soon as the scheduler listens; it is closed again without sending a
    // request.
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool answered =
        ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(probe);
    if (answered) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void CupsServer::StopScheduler() {
  // Covers a failed fork (-1) as well as a scheduler reaped earlier.
  if (scheduler_ <= 0) return;
  ::kill(scheduler_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + ForThisBuild(std::chrono::seconds(10));
  // waitpid has no time limit of its own, so it is polled. After the deadline SIGKILL follows, and
  // the blocking wait then reaps the process.
  while (::waitpid(scheduler_, nullptr, WNOHANG) != scheduler_) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(scheduler_, SIGKILL);
      ::waitpid(scheduler_, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  scheduler_ = -1;
}
