/*
 * Get hands out the live binding or makes a new one: the constructor loads the first library that
 * opens, asks its factory export for the interface and compares the version. A failure at any of
 * these steps throws, and leaves no library loaded. When the last holder lets go, the destructor
 * closes an open device before it unloads the library that the interface's code lives in.
 */
#include "feedwell/controllers/RolandAPI.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/folders/XdgFolders.h"

namespace roland {
namespace {

std::string LastLoaderError() {
  const char* text = ::dlerror();
  return text ? text : "unknown error";
}

// Closes a library that was loaded but not yet bound, so a failed binding leaves nothing behind.
struct ModuleCloser {
  void operator()(void* module) const { ::dlclose(module); }
};
using LoadedModule = std::unique_ptr<void, ModuleCloser>;

LoadedModule LoadLibrary() {
  std::string reasons;
  for (const std::string& candidate : RolandAPI::LibraryCandidates()) {
    ::dlerror();
    // RTLD_NOW resolves the library's symbols here, so one that lacks a function fails now, while
    // the next candidate can still be tried, and not at a later call.
    if (void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL))
      return LoadedModule(module);
    if (!reasons.empty()) reasons += "; ";
    reasons += LastLoaderError();
  }
  throw detail::api_exception(0, 0, "Error opening library. Reason " + reasons + ".");
}

}  // namespace

std::vector<std::string> RolandAPI::LibraryCandidates() {
  const char* override = std::getenv(kSdkLibraryEnvironment);
  // A variable that is set but empty counts as unset. A file named by it is the only candidate,
  // with no fallback to the others.
  if (override && override[0] != '\0') return {override};

  std::vector<std::string> candidates;
  const std::string executable = platform::ExecutablePath();
  const std::size_t slash = executable.rfind('/');
  if (slash != std::string::npos) {
    const std::string beside = executable.substr(0, slash + 1) + kSdkLibraryName;
    if (::access(beside.c_str(), F_OK) == 0) candidates.push_back(beside);
  }
  candidates.push_back(kSdkLibraryName);
  return candidates;
}

RolandAPI::RolandAPI() {
  // Until release() below, this guard owns the library, so each throw in between unloads it.
  LoadedModule module = LoadLibrary();

  ::dlerror();
  void* symbol = ::dlsym(module.get(), kSdkFactoryExport);
  if (!symbol) {
    throw detail::api_exception(1, 0, "Cannot access interface. Reason " + LastLoaderError() + ".");
  }
  SdkInterface* sdk = reinterpret_cast<SdkFactory>(symbol)();
  if (!sdk) throw detail::api_exception(1, 0, "Cannot access interface.");

  const char* version = sdk->SdkGetVersion();
  const std::string reported = version ? version : "";
  if (reported != kSdkExpectedVersion) {
    throw detail::api_exception(2, 0,
                                std::string("Wrong version of a library. Expected '") +
                                    kSdkExpectedVersion + "' got '" + reported + "'.");
  }
  sdk_ = sdk;
  module_ = module.release();
}

RolandAPI::~RolandAPI() {
  if (!module_) return;
  // The exchange clears the flag as it reads it, so the device is closed once at most.
  if (sdk_ && open_.exchange(false)) sdk_->SdkClose();
  sdk_ = nullptr;
  ::dlclose(module_);
  module_ = nullptr;
}

std::shared_ptr<RolandAPI> RolandAPI::Get() {
  static std::mutex mutex;
  // A weak pointer, so that this cache does not itself keep the library loaded. The lock stops two
  // threads from both finding it expired and binding twice.
  static std::weak_ptr<RolandAPI> current;
  std::lock_guard<std::mutex> lock(mutex);
  if (std::shared_ptr<RolandAPI> live = current.lock()) return live;
  std::shared_ptr<RolandAPI> created(new RolandAPI());
  current = created;
  return created;
}

}  // namespace roland
