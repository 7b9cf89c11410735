/*
 * Runs Xvfb and then openbox as child processes and waits until each is ready: the server by the
 * display number it writes to a pipe, the window manager by a property on the root window. The
 * server must come first, because it settles the DISPLAY that openbox inherits. Stop ends them in
 * the reverse order and also clears up after a start that failed halfway.
 */
#include "testing/wx/PrivateDisplay.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/Slowdown.h"

namespace {

constexpr auto kStartLimit = ForThisBuild(std::chrono::seconds(30));

// Starts a helper with its output discarded; keepFd stays open in it. The helper dies with the
// test process, even when the test crashes before it could stop it.
pid_t Spawn(const std::vector<const char*>& arguments, int keepFd = -1) {
  // Built before the fork, since the child of a process with several threads should not allocate
  // memory.
  std::vector<char*> argv;
  for (const char* argument : arguments) argv.push_back(const_cast<char*>(argument));
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // If the parent died before prctl took effect, no death signal would come; a changed parent id
  // shows that case.
  if (getppid() != parent) _exit(1);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, STDOUT_FILENO);
  dup2(null, STDERR_FILENO);
  // Closes what the helper inherited, so that it does not hold the test's files and pipes open.
  for (int fd = 3; fd < 1024; ++fd)
    if (fd != keepFd) close(fd);
  execvp(argv[0], argv.data());
  // Leaves without running the test process's exit handlers in the child. Spawn has already
  // returned a valid pid by then, so callers notice a missing program only by its silence.
  _exit(127);
}

void Terminate(pid_t& pid) {
  // Makes a second Stop harmless, and keeps kill from getting -1, which would signal every process
  // it may reach.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  // Collects the exit status, so that no zombie remains.
  waitpid(pid, &status, 0);
  pid = -1;
}

bool WindowManagerRunning(Display* display) {
  Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  int result = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                                  &type, &format, &count, &after, &data);
  // The query also succeeds when the property is missing, with a count of 0, so the count decides.
  bool running = result == Success && count == 1;
  if (data) XFree(data);
  return running;
}

}  // namespace

PrivateDisplay::~PrivateDisplay() { Stop(); }

bool PrivateDisplay::Start(std::string& error) {
  return StartServer(error) && StartWindowManager(error);
}

bool PrivateDisplay::StartServer(std::string& error) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) {
    error = "pipe failed";
    return false;
  }
  const std::string fd = std::to_string(pipeFds[1]);
  server_ = Spawn({"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen_.c_str(), "-nolisten", "tcp",
                   "-noreset"},
                  pipeFds[1]);
  // With this copy closed, the server holds the only write end, and the read below sees end of
  // file if it exits.
  close(pipeFds[1]);
  if (server_ < 0) {
    close(pipeFds[0]);
    error = "cannot start Xvfb";
    return false;
  }
  // Xvfb writes the display number and a line break once it accepts connections.
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd pfd{pipeFds[0], POLLIN, 0};
    // Waits at most 200 ms at a time, so that the deadline is checked even when nothing arrives.
    if (poll(&pfd, 1, 200) <= 0) continue;
    char c = 0;
    if (read(pipeFds[0], &c, 1) != 1) break;
    if (c == '\n') break;
    number += c;
  }
  close(pipeFds[0]);
  if (number.empty()) {
    error = "Xvfb gave no display number";
    return false;
  }
  // The bytes "42" and a line break give ":42".
  display_ = ":" + number;
  setenv("DISPLAY", display_.c_str(), 1);
  return true;
}

bool PrivateDisplay::StartWindowManager(std::string& error) {
  windowManager_ = Spawn({"openbox", "--sm-disable"});
  if (windowManager_ < 0) {
    error = "cannot start openbox";
    return false;
  }
  Display* display = XOpenDisplay(display_.c_str());
  if (!display) {
    error = "cannot open " + display_;
    return false;
  }
  bool running = false;
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  // A successful fork does not show that openbox runs, so its property is polled until the
  // deadline.
  while (!(running = WindowManagerRunning(display)) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  XCloseDisplay(display);
  if (!running) error = "openbox did not come up";
  return running;
}

void PrivateDisplay::Stop() {
  Terminate(windowManager_);
  Terminate(server_);
}
