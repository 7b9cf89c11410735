#include "feedwell/core/ipc/tests/InterprocessTestSupport.h"

#include <unistd.h>

#include <boost/interprocess/shared_memory_object.hpp>

#include "feedwell/core/ipc/InterprocessNames.h"

namespace {

void RemoveObjects() {
  boost::interprocess::shared_memory_object::remove(MessageQueueName().c_str());
  boost::interprocess::shared_memory_object::remove(MachineStateMemoryName().c_str());
}

}  // namespace

InterprocessTest::InterprocessTest() {
  static int counter = 0;
  environment_.Set("FEEDWELL_IPC_SUFFIX",
                   "_test_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
  RemoveObjects();
}

InterprocessTest::~InterprocessTest() { RemoveObjects(); }

std::string InterprocessTest::PeerProgram() { return FEEDWELL_IPC_PEER; }
