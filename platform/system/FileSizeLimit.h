#pragma once
// The process's limit of the size of the files it writes (RLIMIT_FSIZE, `ulimit -f`).

namespace platform {

// From now on a write, a truncation or a reservation past the limit fails with EFBIG, which its
// caller explains (a queue that cannot be made, a copy that has no room), instead of ending the
// process by SIGXFSZ, unsaid. The signal gets a handler that does nothing rather than being
// ignored, so that the programs the process starts get the default again.
void FailWritesPastFileSizeLimit();

}  // namespace platform
