/*
 * Reads processor time from the kernel at different scopes. CpuSeconds walks the task folder of a
 * process and sums the first number of each thread's schedstat, so threads that have ended are not
 * in it; CpuSecondsExcept and CpuSecondsOf both rest on it. ProcessCpuSeconds takes the totals of
 * the whole process from its stat file, and ThisThreadCpuSeconds asks the calling thread's own
 * clock.
 */
#include "testing/ProcessorTime.h"

#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// The threads below /proc/<process>/task, all but those named threadName (none when it is empty).
double CpuSeconds(const std::string& process, const std::string& threadName) {
  double nanoseconds = 0;
  const std::string folder = "/proc/" + process + "/task";
  DIR* tasks = ::opendir(folder.c_str());
  // A process that is gone gives 0, which callers cannot tell from one that has used no time.
  if (tasks == nullptr) return 0;
  while (const dirent* entry = ::readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    const std::string task = folder + "/" + entry->d_name;
    if (!threadName.empty()) {
      std::ifstream commFile(task + "/comm");
      std::string comm;
      // The kernel keeps at most 15 characters of a thread's name, so a longer threadName matches
      // no thread.
      std::getline(commFile, comm);
      if (comm == threadName) continue;
    }
    std::ifstream schedstat(task + "/schedstat");
    double onProcessor = 0;
    // A thread may end between the listing and this read; the read then fails and adds nothing.
    if (schedstat >> onProcessor) nanoseconds += onProcessor;
  }
  ::closedir(tasks);
  return nanoseconds / 1e9;
}

}  // namespace

double CpuSecondsExcept(const std::string& threadName) { return CpuSeconds("self", threadName); }

double CpuSecondsOf(pid_t process) { return CpuSeconds(std::to_string(process), {}); }

double ProcessCpuSeconds(pid_t process) {
  std::ifstream statFile("/proc/" + std::to_string(process) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
  // The name, in parentheses, may hold anything; after it come the state and ten more fields, then
  // utime and stime (proc(5)).
  const size_t nameEnd = stat.rfind(')');
  if (nameEnd == std::string::npos) return 0;
  std::istringstream fields(stat.substr(nameEnd + 1));
  std::string skipped;
  for (int field = 0; field < 11; ++field) fields >> skipped;
  double user = 0, system = 0;
  if (!(fields >> user >> system)) return 0;
  // At 100 ticks a second, 250 user and 50 system ticks give 3 seconds.
  return (user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double ThisThreadCpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}
