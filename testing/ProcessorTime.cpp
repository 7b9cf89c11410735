#include "feedwell/core/benchmarks/ThreadTime.h"

#include <dirent.h>

#include <fstream>

namespace {

// The threads below /proc/<process>/task, all but those named threadName (none when it is empty).
double CpuSeconds(const std::string& process, const std::string& threadName) {
  double nanoseconds = 0;
  const std::string folder = "/proc/" + process + "/task";
  DIR* tasks = ::opendir(folder.c_str());
  if (tasks == nullptr) return 0;
  while (const dirent* entry = ::readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    const std::string task = folder + "/" + entry->d_name;
    if (!threadName.empty()) {
      std::ifstream commFile(task + "/comm");
      std::string comm;
      std::getline(commFile, comm);
      if (comm == threadName) continue;
    }
    std::ifstream schedstat(task + "/schedstat");
    double onProcessor = 0;
    if (schedstat >> onProcessor) nanoseconds += onProcessor;
  }
  ::closedir(tasks);
  return nanoseconds / 1e9;
}

}  // namespace

double CpuSecondsExcept(const std::string& threadName) { return CpuSeconds("self", threadName); }

double CpuSecondsOf(pid_t process) { return CpuSeconds(std::to_string(process), {}); }
