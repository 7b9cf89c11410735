#pragma once
// A file without a name: made in a folder of the user's own (created with mode 0700 when missing,
// its missing parents too), or in memory, reached only through the descriptor it is opened with,
// and gone once that is closed, also when the process dies. Where the folder's file system makes
// no unnamed files, a new file is named at random and its name removed at once.

#include <string>

namespace platform {

// The descriptor (read and write, closed on exec), or -1 with errno set.
int OpenUnnamedFile(const std::string& folder);
// The same in memory: its pages count as the process's shared memory, and it takes room of no disk.
int OpenUnnamedMemoryFile();

}  // namespace platform
