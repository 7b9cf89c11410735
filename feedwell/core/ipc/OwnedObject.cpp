#include "feedwell/core/ipc/OwnedObject.h"

#include "feedwell/core/ipc/InterprocessNotices.h"
#include "feedwell/core/logging/Logging.h"

void ReportNameHeldByAnotherUser(const std::string& name, const std::string& what, const std::string& consequence) {
  if (auto log = GetLogger("Interprocess").lock()) {
    log->warn("{} \"{}\" is held by another user of this computer; Feedwell goes on without it", what, name);
  }
  PostInterprocessNotice(what + " \"" + name + "\" is held by another user of this computer. Feedwell goes on without it: " +
                         consequence + " Feedwell's window and its web interface still work.");
}

void ReportPutRight(const std::string& name, const std::string& what, const std::string& putRight, bool tell,
                    int untold) {
  std::string text = what + " \"" + name + "\": " + putRight;
  if (untold > 0) text += " (and " + std::to_string(untold) + " times before, since this was last logged)";
  if (auto log = GetLogger("Interprocess").lock()) log->warn("{}", text);
  if (tell) PostInterprocessNotice(text + ".");
}

