// What a start cut short by an end signal removes: every object and file this process made, and
// nothing of another user's or of another process's.
#include "feedwell/core/ipc/AbruptEndRemoval.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <boost/interprocess/shared_memory_object.hpp>

#include "feedwell/core/ipc/InstanceLock.h"
#include "feedwell/core/ipc/InterprocessNames.h"
#include "feedwell/core/ipc/MachineStateMemory.h"
#include "feedwell/core/ipc/MessageQueue.h"
#include "feedwell/core/ipc/NamedObjectFile.h"
#include "feedwell/core/ipc/tests/InterprocessTestSupport.h"
#include "testing/OtherUser.h"

namespace {

class AbruptEndRemovalTest : public InterprocessTest {
 protected:
  // A file in /dev/shm under the name, as an object that is being built there.
  static std::string MakeFile(const std::string& name) {
    const std::string path = NamedObjectPath(name);
    const int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    EXPECT_GE(file, 0) << path;
    ::close(file);
    return path;
  }

  static bool Exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
  }
};

TEST_F(AbruptEndRemovalTest, RemovesTheNamedObjectsThePrivateOnesAndTheLockFile) {
  const InstanceLock lock;
  ASSERT_EQ(lock.Result(), InstanceLock::Outcome::Taken);
  ASSERT_TRUE(CreateMessageQueue());
  ASSERT_TRUE(CreateMachineStateMemory());
  // Objects being built, under a private name and under a private name's own.
  const std::vector<std::string> built{MakeFile(PrivateObjectName(MessageQueueName())),
                                       MakeFile(PrivateObjectName(PrivateObjectName(MachineStateMemoryName())))};
  // Another process's private name, and a name that only begins like the queue's.
  const std::string others = MakeFile(MessageQueueName() + ".private-1-0123456789abcdef");
  const std::string longer = MakeFile(MessageQueueName() + "_other");

  AbruptEndRemoval::Arm(InstanceLock::Path());
  AbruptEndRemoval::Remove();
  for (const std::string& path : built) EXPECT_FALSE(Exists(path)) << path;
  EXPECT_FALSE(Exists(NamedObjectPath(MessageQueueName())));
  EXPECT_FALSE(Exists(NamedObjectPath(MachineStateMemoryName())));
  EXPECT_FALSE(Exists(InstanceLock::Path()));
  EXPECT_TRUE(Exists(others));
  EXPECT_TRUE(Exists(longer));
  ::unlink(others.c_str());
  ::unlink(longer.c_str());
}

TEST_F(AbruptEndRemovalTest, LeavesAnotherUsersObjects) {
  if (!CanStartAsOtherUsers()) GTEST_SKIP() << "starting processes as other users needs root";
  ChildProcess squatter(AsUser(kOtherUser, {PeerProgram(), "make-objects", "600"}));
  ASSERT_EQ(squatter.WaitForExit(), 0);
  const std::string built = MakeFile(PrivateObjectName(MessageQueueName()));
  AbruptEndRemoval::Arm("");
  AbruptEndRemoval::Remove();
  EXPECT_FALSE(Exists(built));
  EXPECT_TRUE(Exists(NamedObjectPath(MessageQueueName())));
  EXPECT_TRUE(Exists(NamedObjectPath(MachineStateMemoryName())));
}

}  // namespace
