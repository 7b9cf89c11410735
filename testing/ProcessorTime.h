#pragma once
// The processor time of a process, for the benchmarks that put a program's cost beside a simple
// peer's.

#include <string>
#include <sys/types.h>

// Seconds on the processor so far of every thread of this process but those with the name, from
// the scheduler's own accounting (nanoseconds on the processor), which clock ticks would blur.
double CpuSecondsExcept(const std::string& threadName);
// The same for every thread of that process that runs now.
double CpuSecondsOf(pid_t process);
// Seconds on the processor so far of that whole process, the threads that have ended included, in
// clock ticks (a hundredth of a second): for work of seconds, in which threads come and go.
double ProcessCpuSeconds(pid_t process);
// Seconds on the processor so far of the calling thread.
double ThisThreadCpuSeconds();
