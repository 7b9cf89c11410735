#include "feedwell/core/ipc/OwnedObject.h"

#include <sys/stat.h>

bool NameRemoved(const boost::interprocess::shared_memory_object& object) {
  struct stat status {};
  return ::fstat(object.get_mapping_handle().handle, &status) != 0 || status.st_nlink == 0;
}
