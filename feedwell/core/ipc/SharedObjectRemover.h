#pragma once
// Removes a named interprocess object (the message queue or the shared machine state) when made
// and again when destroyed, so that objects left behind by a killed run never block a new one; or
// only when destroyed, for the queue, whose waiting messages a new run keeps
// (KeepOrCreateMessageQueue).

#include <string>

// Removes the named object when it is this user's, and drops what this process keeps of it.
void RemoveSharedObject(const std::string& name);

class SharedObjectRemover {
 public:
  enum class When { MadeAndDestroyed, Destroyed };

  explicit SharedObjectRemover(std::string name, When when = When::MadeAndDestroyed);
  ~SharedObjectRemover();

  SharedObjectRemover(const SharedObjectRemover&) = delete;
  SharedObjectRemover& operator=(const SharedObjectRemover&) = delete;

 private:
  std::string name_;
};
