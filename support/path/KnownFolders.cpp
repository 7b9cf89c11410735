#include "support/path/KnownFolders.h"

#include <cstdlib>
#include <string>

#include "platform/folders/XdgFolders.h"

namespace {

// A machine-wide folder: the one the project's variable names, else the per-user one.
FilePath MachineWide(const char* variable, const std::string& perUser) {
  const char* value = std::getenv(variable);
  return FilePath(value && value[0] == '/' ? std::string(value) : perUser);
}

// Where the running program is installed: the folder above the one that holds it.
std::string InstallationFolder() { return utGetModuleFileName().GetParent().GetParent().ToUtf8(); }

}  // namespace

FilePath utGetSpecialFolder(int folderCode) {
  switch (folderCode) {
    case CSIDL_PERSONAL:
      return FilePath(platform::DocumentsFolder());
    case CSIDL_LOCAL_APPDATA:
      return FilePath(platform::DataHomeFolder());
    case CSIDL_COMMON_DOCUMENTS:
      return MachineWide("FEEDWELL_COMMON_DOCUMENTS", platform::DocumentsFolder());
    case CSIDL_COMMON_APPDATA:
      return MachineWide("FEEDWELL_COMMON_APPDATA", platform::DataHomeFolder());
    case CSIDL_PROGRAM_FILES:
      return MachineWide("FEEDWELL_PROGRAM_FILES", InstallationFolder());
    default:
      return {};
  }
}

FilePath utGetModuleFileName() { return FilePath(platform::ExecutablePath()); }
