#pragma once
// The processor time of this process's threads, from the scheduler's own accounting
// (nanoseconds on the processor), which clock ticks would blur.

#include <string>

// Seconds on the processor so far of every thread of this process but those with the name.
double CpuSecondsExcept(const std::string& threadName);
