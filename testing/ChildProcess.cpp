/*
 * Starts a program with posix_spawnp and follows its end with waitpid. status_ is filled once, by
 * the IsRunning call that reaps the child. WaitForExit polls that call, and Signal sends only
 * while status_ is empty.
 */
#include "testing/ChildProcess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "testing/Slowdown.h"

extern char** environ;

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, Group group)
    : ChildProcess(arguments, -1, -1, group) {}

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, int inputFd, int outputFd, Group group)
    : group_(group) {
  // The pointers lead into the caller's strings, which outlive the spawn call; the list must end
  // with null.
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  // The copy made by dup2 is not close-on-exec, so it stays open in the program even when the
  // original closes.
  if (inputFd >= 0) ::posix_spawn_file_actions_adddup2(&actions, inputFd, STDIN_FILENO);
  if (outputFd >= 0) ::posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
  posix_spawnattr_t attributes;
  ::posix_spawnattr_init(&attributes);
  if (group == Group::Own) {
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    ::posix_spawnattr_setpgroup(&attributes, 0);
  }
  // The closing null always counts as one, so fewer than two entries means that no program was
  // named.
  const bool started =
      argv.size() >= 2 && ::posix_spawnp(&pid_, argv[0], &actions, &attributes, argv.data(), environ) == 0;
  ::posix_spawnattr_destroy(&attributes);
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
  // A child ended by SIGKILL (9) gives 137.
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
  if ((signal == SIGSTOP || signal == SIGTSTP) && group_ != Group::Own) {
    ADD_FAILURE() << "a child that the test stops is started in a group of its own (ChildProcess::Group::Own)";
    return;
  }
  // Once reaped, the process id may belong to another process, so nothing is sent to it.
  if (!status_) ::kill(pid_, signal);
}
