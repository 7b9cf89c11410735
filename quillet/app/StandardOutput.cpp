/*
 * Repeats write until all bytes are out, because a pipe may take only part of them at once.
 */
#include "quillet/app/StandardOutput.h"

#include <unistd.h>

#include <cerrno>
#include <string>

bool WriteToStandardOutput(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(STDOUT_FILENO, data, size);
    // Interrupted before any byte moved, so the same bytes are tried again.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool FlushToStdout(const std::ostringstream& reply) {
  const std::string bytes = reply.str();
  return WriteToStandardOutput(bytes.data(), bytes.size());
}
