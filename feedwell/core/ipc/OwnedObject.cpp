#include "feedwell/core/ipc/OwnedObject.h"

#include <sys/stat.h>

#include "feedwell/core/logging/Logging.h"

bool NameRemoved(const boost::interprocess::shared_memory_object& object) {
  struct stat status {};
  return ::fstat(object.get_mapping_handle().handle, &status) != 0 || status.st_nlink == 0;
}

void ReportNameHeldByAnotherUser(const std::string& name, const std::string& what, const std::string& consequence) {
  if (auto log = GetLogger("Interprocess").lock()) {
    log->warn("{} \"{}\" is held by another user of this computer; Feedwell goes on without it", what, name);
  }
  PostInterprocessNotice(what + " \"" + name + "\" is held by another user of this computer. Feedwell goes on without it: " +
                         consequence + " Feedwell's window and its web interface still work.");
}
