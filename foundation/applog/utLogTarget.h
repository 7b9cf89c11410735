#pragma once
// A receiver of the application logger's messages, for an application to show or collect them.
// Its receiving thread is the thread that constructed it: when that thread has a call processor,
// messages logged on other threads reach it there (cb::ASyncProcessor); otherwise at once on the
// logging thread. Destroying a target detaches it from the logger; a target that other threads may
// log to while it is destroyed (a static one, at the end of the process) calls
// utLogger::GetInstance()->RemoveTarget(this) first in its destructor, so that no message reaches
// it half destroyed.

#include <memory>

#include "foundation/applog/utLogMessage.h"

namespace utLoggerDetail {
class utLogTargetImpl;
}  // namespace utLoggerDetail

class utLogTarget {
 public:
  utLogTarget();
  virtual ~utLogTarget();

  utLogTarget(const utLogTarget&) = delete;
  utLogTarget& operator=(const utLogTarget&) = delete;

  // Every message of an attached target; the base ignores them. An exception thrown here is
  // caught by the logger.
  virtual void OnLogMessage(std::shared_ptr<utLogMessage> message);
  // For a target that buffers what it shows; the logger never calls it.
  virtual void Flush();

 private:
  friend class utLogger;
  std::unique_ptr<utLoggerDetail::utLogTargetImpl> impl_;
};
