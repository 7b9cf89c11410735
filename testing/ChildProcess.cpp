#include "testing/ChildProcess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

#include "testing/Slowdown.h"

extern char** environ;

ChildProcess::ChildProcess(const std::vector<std::string>& arguments) : ChildProcess(arguments, -1, -1) {}

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, int inputFd, int outputFd) {
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  if (inputFd >= 0) ::posix_spawn_file_actions_adddup2(&actions, inputFd, STDIN_FILENO);
  if (outputFd >= 0) ::posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
  const bool started =
      argv.size() >= 2 && ::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  ::posix_spawn_file_actions_destroy(&actions);
  if (!started) throw std::runtime_error("cannot start " + (arguments.empty() ? std::string() : arguments[0]));
}

ChildProcess::~ChildProcess() {
  if (IsRunning()) {
    Kill();
    WaitForExit();
  }
}

bool ChildProcess::IsRunning() {
  if (status_) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return false;
}

std::optional<int> ChildProcess::WaitForExit(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + ForThisBuild(limit);
  while (IsRunning() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return status_;
}

void ChildProcess::Kill() { Signal(SIGKILL); }

void ChildProcess::Signal(int signal) {
  if (!status_) ::kill(pid_, signal);
}
