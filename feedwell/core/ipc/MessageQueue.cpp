#include "feedwell/core/ipc/MessageQueue.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/interprocess/exceptions.hpp>
#include <boost/interprocess/ipc/message_queue.hpp>
#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/permissions.hpp>
#include <boost/interprocess/shared_memory_object.hpp>

#include "feedwell/core/ipc/InterprocessFailure.h"
#include "feedwell/core/ipc/InterprocessNames.h"
#include "feedwell/core/ipc/NamedObjectFile.h"
#include "feedwell/core/ipc/OwnedObject.h"
#include "feedwell/core/ipc/StuckLockWatch.h"

namespace ipc = boost::interprocess;

namespace {

constexpr unsigned int kPriority = 0;
// The queue's lock is held for one copy of a message (5 MiB at the most).
constexpr auto kLockWait = boost::posix_time::milliseconds(100);

// The library's own header of the queue and where it puts it in the queue's segment: the queue
// offers no bounded way into its lock, so its locks are looked at through the header first.
using QueueHeader = ipc::ipcdetail::mq_hdr_t<ipc::offset_ptr<void>>;
constexpr std::size_t kHeaderOffset =
    ipc::ipcdetail::managed_open_or_create_impl<ipc::shared_memory_object, 0, true, false>::ManagedOpenOrCreateUserOffset;

ipc::permissions OwnerOnly() {
  ipc::permissions permissions;
  permissions.set_permissions(0600);
  return permissions;
}

// The first word of the queue's segment once its maker has finished it (the library's own value):
// the library waits for ever on a segment without it.
constexpr std::uint32_t kFinishedSegment = 2;

// The queue, with a view of its header through which its locks can be looked at.
class OpenQueue {
 public:
  // An existing queue, used only when it is this user's alone and whole: it is looked at before
  // the library touches it, which trusts the sizes in its header.
  OpenQueue(ipc::open_only_t, const std::string& name) : memory_(ipc::open_only, name.c_str(), ipc::read_write) {
    RequireThisUsersAlone(Descriptor(), name);
    madeSize_ = ObjectSize(Descriptor());
    if (madeSize_ < static_cast<long long>(kHeaderOffset + sizeof(QueueHeader))) {
      throw ipc::interprocess_exception((name + " is not a whole message queue").c_str());
    }
    header_ = ipc::mapped_region(memory_, ipc::read_write, 0, kHeaderOffset + sizeof(QueueHeader));
    if (!HeaderFits()) throw ipc::interprocess_exception((name + " is not a whole message queue").c_str());
    queue_.emplace(ipc::open_only, name.c_str());
  }

  OpenQueue(ipc::create_only_t, const std::string& name) {
    queue_.emplace(ipc::create_only, name.c_str(), kQueueMaxMessages, kQueueMessageSize, OwnerOnly());
    memory_ = ipc::shared_memory_object(ipc::open_only, name.c_str(), ipc::read_write);
    madeSize_ = ObjectSize(Descriptor());
    header_ = ipc::mapped_region(memory_, ipc::read_write, 0, kHeaderOffset + sizeof(QueueHeader));
  }

  ipc::message_queue& Queue() { return *queue_; }

  // What OwnedObject asks of the object.
  int Descriptor() const { return memory_.get_mapping_handle().handle; }
  bool SizeChanged() const { return ObjectSize(Descriptor()) != madeSize_; }
  std::shared_ptr<OpenQueue> MadeAnew(const std::string& name) const {
    return std::make_shared<OpenQueue>(ipc::create_only, name);
  }
  std::string Loss() const {
    if (SizeChanged()) return " and the messages it held were lost";
    return " and its " + std::to_string(Header().m_cur_num_msg) + " waiting messages were dropped";
  }

  // Whether the library may be called: its lock is free within a short wait, and no process died
  // waiting on one of its conditions (the notification that sending and receiving end with would
  // wait for it forever).
  bool LocksFree() {
    QueueHeader& header = Header();
    const auto deadline = boost::posix_time::microsec_clock::universal_time() + kLockWait;
    if (!AwaitSpinLocksFree({&header.m_cond_recv, &header.m_cond_send}, deadline)) return false;
    if (!header.m_mutex.timed_lock(deadline)) return false;
    header.m_mutex.unlock();
    return true;
  }

 private:
  QueueHeader& Header() const {
    return *reinterpret_cast<QueueHeader*>(static_cast<char*>(header_.get_address()) + kHeaderOffset);
  }

  // The segment is finished, and the messages its header announces lie within it.
  bool HeaderFits() const {
    if (*static_cast<const volatile std::uint32_t*>(header_.get_address()) != kFinishedSegment) return false;
    const QueueHeader& header = Header();
    const auto size = static_cast<unsigned long long>(madeSize_);
    const auto messageSize = static_cast<unsigned long long>(header.m_max_msg_size);
    const auto messages = static_cast<unsigned long long>(header.m_max_num_msg);
    if (messages == 0 || messageSize > size || messages > size / (messageSize + 1)) return false;
    return QueueHeader::get_mem_size(header.m_max_msg_size, header.m_max_num_msg) <= size;
  }

  ipc::shared_memory_object memory_;
  long long madeSize_ = 0;
  ipc::mapped_region header_;
  // Last: it goes before the view of its header.
  std::optional<ipc::message_queue> queue_;
};

// The queue as Feedwell, which makes it, holds it.
OwnedObject<OpenQueue>& Owned() {
  static OwnedObject<OpenQueue> owned("The message queue", "other programs cannot hand it jobs.");
  return owned;
}

StuckLockWatch& Watch() {
  static StuckLockWatch watch;
  return watch;
}

// The queue to use: the kept one when this process made it, else one opened afresh. Empty when
// the kept queue's locks are not free; once they have stayed so for 30 seconds the queue is made
// anew, which loses the messages it held: a process died inside it, so one of them may be torn.
std::shared_ptr<OpenQueue> UsableQueue() {
  std::shared_ptr<OpenQueue> kept = Owned().Kept();
  if (!kept) return std::make_shared<OpenQueue>(ipc::open_only, MessageQueueName());
  if (kept->LocksFree()) {
    Watch().NoteTaken();
    return kept;
  }
  if (!Watch().NoteRefused()) return nullptr;
  Owned().Remake(kept, StuckLockWatch::kMadeAnewBecause);
  return Owned().Kept();
}

}  // namespace

bool CreateMessageQueue() {
  try {
    return Owned().Make(MessageQueueName(),
                        [](const std::string& name) { return std::make_shared<OpenQueue>(ipc::create_only, name); });
  } catch (const ipc::interprocess_exception& error) {
    ReportInterprocessFailure("CreateMessageQueue", MessageQueueName(), error.what());
    return false;
  }
}

void ForgetMessageQueue(const std::string& name) { Owned().Forget(name); }

void VerifyMessageQueue() {
  try {
    Owned().Verify();
  } catch (const ipc::interprocess_exception& error) {
    ReportInterprocessFailure("VerifyMessageQueue", MessageQueueName(), error.what());
  }
}

bool SendQueueMessage(const std::string& text) {
  if (text.empty()) return true;
  try {
    const std::shared_ptr<OpenQueue> queue = UsableQueue();
    if (!queue) {
      ReportInterprocessFailure("SendQueueMessage", MessageQueueName(), "the message queue lock stayed taken");
      return false;
    }
    queue->Queue().send(text.data(), text.size(), kPriority);
    return true;
  } catch (const ipc::interprocess_exception& error) {
    ReportInterprocessFailure("SendQueueMessage", MessageQueueName(), error.what());
    return false;
  }
}

QueueSendResult SendQueueMessage(const std::string& text, std::chrono::milliseconds maxWait) {
  if (text.empty()) return QueueSendResult::Sent;
  try {
    const std::shared_ptr<OpenQueue> queue = UsableQueue();
    if (!queue) {
      ReportInterprocessFailure("SendQueueMessage", MessageQueueName(), "the message queue lock stayed taken");
      return QueueSendResult::Failed;
    }
    const auto deadline = boost::posix_time::microsec_clock::universal_time() +
                          boost::posix_time::milliseconds(maxWait.count());
    return queue->Queue().timed_send(text.data(), text.size(), kPriority, deadline) ? QueueSendResult::Sent
                                                                                    : QueueSendResult::Full;
  } catch (const ipc::interprocess_exception& error) {
    ReportInterprocessFailure("SendQueueMessage", MessageQueueName(), error.what());
    return error.get_error_code() == ipc::size_error ? QueueSendResult::TooLarge : QueueSendResult::Failed;
  }
}

bool ReceiveQueueMessage(std::string& out) {
  out.clear();
  try {
    const std::shared_ptr<OpenQueue> queue = UsableQueue();
    if (!queue) {
      ReportInterprocessFailure("ReceiveQueueMessage", MessageQueueName(), "the message queue lock stayed taken");
      return false;
    }
    if (queue->Queue().get_num_msg() == 0) return false;
    out.resize(kQueueMessageSize);
    ipc::message_queue::size_type received = 0;
    unsigned int priority = 0;
    if (!queue->Queue().try_receive(&out[0], out.size(), received, priority)) {
      out.clear();
      return false;
    }
    out.resize(received);
    return true;
  } catch (const ipc::interprocess_exception& error) {
    out.clear();
    ReportInterprocessFailure("ReceiveQueueMessage", MessageQueueName(), error.what());
    return false;
  }
}
