#pragma once
// This process's memory as the kernel counts it, for the benchmarks that measure what a load adds.

// A field of /proc/self/status in kibibytes ("VmRSS": resident now, "VmHWM": peak), -1 if absent.
long StatusKiB(const char* field);
// Starts a new peak ("VmHWM") from the present resident size.
void ResetPeak();
