#pragma once
// Reading a file whole that someone else may have put at its path: only a regular file of at most
// a stated size is read. Anything else is refused unopened, since opening a FIFO blocks until a
// writer comes (for ever, if none does), and opening a device may act on it (a serial port resets
// many boards as it opens), and a file beyond the size would take memory without bound.

#include <sys/stat.h>

#include <cstddef>
#include <string>

namespace platform {

enum class FileRead {
  Read,
  Missing,     // nothing is at the path
  Unreadable,  // not a regular file, or the system refused to open or read it
  TooLarge,    // larger than the limit, or grew beyond it while it was read
};

// Opens the file at path for reading when it is a regular file of at most limit bytes: the
// descriptor (closed on exec; the caller closes it), with the file's status as opened. Else -1, with
// outcome and reason as ReadRegularFile gives them.
int OpenRegularFile(const std::string& path, unsigned long long limit, struct stat& opened, FileRead& outcome,
                    std::string& reason);

// "it is larger than 1 MiB (2000000 bytes)": a file of size beyond the limit.
std::string TooLargeReason(unsigned long long size, unsigned long long limit);

// Reads the file at path into text. Unless it was read, reason says why, as the predicate of a
// sentence about the file ("it is not a regular file", "it is larger than 1 MiB (2000000 bytes)").
// Throws std::bad_alloc when there is no memory for the text.
FileRead ReadRegularFile(const std::string& path, std::size_t limit, std::string& text, std::string& reason);

// A size as a reason states a limit: "1 GiB", "1 MiB", "64 KiB", else "1000 bytes".
std::string ByteSizeText(unsigned long long bytes);

// Why OpenOnlyRegularFile opened nothing.
enum class OpenRefusal {
  System,   // the system refused the open; errno says why ("Is a directory", "Permission denied")
  Link,     // a symbolic link stands at the path
  Special,  // a FIFO, a device or a socket stands at the path
};

// Opens the file at path as open(2) does with flags and mode, but only a regular file, or one that
// the open creates: never through a symbolic link at the path's end, never a FIFO (whose open
// waits for the other end, for ever if none comes) and never a device (whose open may act on it).
// For a file that someone else may put something in the place of (a log file, a file to copy).
// The descriptor (closed on exec, blocking as any other; the caller closes it), else -1 with why,
// and errno for a refusal of the system's. Safe in a signal handler.
int OpenOnlyRegularFile(const char* path, int flags, mode_t mode, OpenRefusal& refusal) noexcept;

}  // namespace platform
