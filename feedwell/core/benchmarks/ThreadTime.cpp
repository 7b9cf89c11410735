/*
 * Adds up, over the tasks listed under /proc, the processor time of the process's threads, leaving
 * out those of one name.
 */
#include "feedwell/core/benchmarks/ThreadTime.h"

#include <dirent.h>

#include <fstream>

double CpuSecondsExcept(const std::string& threadName) {
  double nanoseconds = 0;
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return 0;
  while (const dirent* entry = ::readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    const std::string task = std::string("/proc/self/task/") + entry->d_name;
    std::ifstream commFile(task + "/comm");
    std::string comm;
    std::getline(commFile, comm);
    if (comm == threadName) continue;
    std::ifstream schedstat(task + "/schedstat");
    double onProcessor = 0;
    // A thread that ended since the listing fails this read and adds nothing.
    if (schedstat >> onProcessor) nanoseconds += onProcessor;
  }
  ::closedir(tasks);
  return nanoseconds / 1e9;
}
