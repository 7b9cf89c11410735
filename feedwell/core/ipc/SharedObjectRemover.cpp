#include "feedwell/core/ipc/SharedObjectRemover.h"

#include <utility>

#include <boost/interprocess/shared_memory_object.hpp>

// The queue lives in a shared memory object of the same name, so one removal serves both kinds.
SharedObjectRemover::SharedObjectRemover(std::string name) : name_(std::move(name)) {
  boost::interprocess::shared_memory_object::remove(name_.c_str());
}

SharedObjectRemover::~SharedObjectRemover() {
  boost::interprocess::shared_memory_object::remove(name_.c_str());
}
