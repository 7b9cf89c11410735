#include "feedwell/core/ipc/HolderCheck.h"

#include <fcntl.h>

#include <cerrno>
#include <csignal>

namespace {

std::mutex& Turn() {
  static std::mutex turn;
  return turn;
}

}  // namespace

HolderCheck::HolderCheck(int descriptor) : turn_(Turn()), descriptor_(descriptor) {
  if (::fcntl(descriptor, F_SETSIG, SIGURG) == 0 && ::fcntl(descriptor, F_SETLEASE, F_WRLCK) == 0) {
    found_ = Answer::Nobody;
    return;
  }
  error_ = errno;
  found_ = error_ == EAGAIN ? Answer::Someone : Answer::Unknown;
}

HolderCheck::~HolderCheck() {
  if (found_ == Answer::Nobody) ::fcntl(descriptor_, F_SETLEASE, F_UNLCK);
}
