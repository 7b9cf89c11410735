#pragma once
// The reply's way to standard output: plain write calls on descriptor 1, usable from a signal
// handler. With SIGPIPE ignored, a parent that closed its end makes the write fail instead of
// killing the process.

#include <cstddef>
#include <sstream>

// Writes every byte, going on after a partial write or an interruption; false when the write
// fails. Async-signal-safe.
bool WriteToStandardOutput(const char* data, std::size_t size);
// Copies the stream's whole content to standard output in one write.
bool FlushToStdout(const std::ostringstream& reply);
