/*
 * Arm does the work that may allocate: it builds the names as strings and copies them into static
 * arrays. Remove then needs only those arrays and direct system calls. The atomic flag joins the
 * two, and is true only once every name has been copied whole.
 */
#include "feedwell/core/ipc/AbruptEndRemoval.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstring>

#include "feedwell/core/ipc/InterprocessNames.h"
#include "feedwell/core/ipc/NamedObjectFile.h"

namespace {

// Fixed storage: a signal handler may not allocate.
struct Names {
  char folder[PATH_MAX];
  char objects[2][NAME_MAX + 1];
  // Every private name of this process begins so (PrivateObjectName).
  char privatePrefixes[2][NAME_MAX + 1];
  char lockPath[PATH_MAX];
};

Names names;
std::atomic<bool> armed{false};

// The size includes the closing zero, so size - 1 characters is the longest text that fits.
bool Copy(char* to, std::size_t size, const std::string& from) {
  if (from.size() >= size) return false;
  std::memcpy(to, from.c_str(), from.size() + 1);
  return true;
}

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

}  // namespace

void AbruptEndRemoval::Arm(const std::string& lockPath) {
  // Lowered before the arrays change, so that a signal during a repeated Arm does not act on
  // half-written names.
  armed = false;
  const std::string objects[] = {MessageQueueName(), MachineStateMemoryName()};
  bool fits = Copy(names.lockPath, sizeof names.lockPath, lockPath) &&
              Copy(names.folder, sizeof names.folder, NamedObjectPath(""));
  for (int i = 0; i < 2; ++i) {
    fits = Copy(names.objects[i], sizeof names.objects[i], objects[i]) &&
           Copy(names.privatePrefixes[i], sizeof names.privatePrefixes[i], PrivateObjectPrefix(objects[i])) && fits;
  }
  // Names too long for the folder cannot have been made.
  armed = fits;
}

void AbruptEndRemoval::Remove() noexcept {
  if (!armed) return;
  const int folder = ::open(names.folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    // opendir may allocate, so raw records are read onto the stack, aligned for the struct laid
    // over them.
    alignas(struct dirent64) char entries[8192];
    for (;;) {
      const ssize_t length = ::getdents64(folder, entries, sizeof entries);
      // Zero is the end of the folder, negative an error; either way the shared names still get
      // their turn.
      if (length <= 0) break;
      for (ssize_t at = 0; at < length;) {
        const auto* entry = reinterpret_cast<const struct dirent64*>(entries + at);
        // Records vary in length, so d_reclen leads to the next one.
        at += entry->d_reclen;
        if (StartsWith(entry->d_name, names.privatePrefixes[0]) || StartsWith(entry->d_name, names.privatePrefixes[1])) {
          ::unlinkat(folder, entry->d_name, 0);
        }
      }
    }
    for (const char* object : names.objects) {
      struct stat status {};
      // Without following links, the owner checked is that of the very entry unlinkat removes.
      if (::fstatat(folder, object, &status, AT_SYMLINK_NOFOLLOW) == 0 && status.st_uid == ::geteuid()) {
        ::unlinkat(folder, object, 0);
      }
    }
    ::close(folder);
  }
  // Runs even if the folder could not be opened.
  if (names.lockPath[0] != '\0') ::unlink(names.lockPath);
}
