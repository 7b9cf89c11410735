// Sets crash reporting up as Glaskin does, with the file of the first argument as additional file,
// then crashes in the manner the second names: segv, abort, purecall, terminate, or callback-segv
// (a crash callback that crashes again).

#include <sys/mman.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "glaskin/CrashReporter.h"
#include "glaskin/CrashReportingSetup.h"
#include "testing/PureVirtualCall.h"

namespace {

// A page that may not be touched, so that a store faults without being undefined behaviour that
// the sanitizers would stop first.
volatile int* ForbiddenPage() {
  return static_cast<volatile int*>(::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  InitCrashReporting();
  CrashReporter::SendAdditionalFile(FilePath(argv[1]));
  const std::string mode = argv[2];
  if (mode == "segv") *ForbiddenPage() = 1;
  if (mode == "abort") std::abort();
  if (mode == "purecall") CallPureVirtualFunction();
  if (mode == "terminate") throw std::runtime_error("nobody catches this");
  if (mode == "callback-segv") {
    CrashReporter::AddCrashCallback([](CrashCallbackResult&, std::uint32_t, const platform::ExceptionPointers*) {
      *ForbiddenPage() = 2;
    });
    std::abort();
  }
  return 3;
}
