#pragma once
// The processor time of a process's threads, from the scheduler's own accounting
// (nanoseconds on the processor), which clock ticks would blur.

#include <string>
#include <sys/types.h>

// Seconds on the processor so far of every thread of this process but those with the name.
double CpuSecondsExcept(const std::string& threadName);
// Seconds on the processor so far of every thread of that process.
double CpuSecondsOf(pid_t process);
