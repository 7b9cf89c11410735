#include "feedwell/core/ipc/MessageQueue.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/interprocess/exceptions.hpp>
#include <boost/interprocess/ipc/message_queue.hpp>
#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/permissions.hpp>
#include <boost/interprocess/shared_memory_object.hpp>
#include <boost/interprocess/sync/scoped_lock.hpp>

#include "feedwell/core/ipc/InterprocessFailure.h"
#include "feedwell/core/ipc/InterprocessNames.h"
#include "feedwell/core/ipc/MappingFaultGuard.h"
#include "feedwell/core/ipc/NamedObjectFile.h"
#include "feedwell/core/ipc/OwnedObject.h"
#include "feedwell/core/ipc/StuckLockWatch.h"

namespace ipc = boost::interprocess;

namespace {

constexpr unsigned int kPriority = 0;
// The queue's lock is held for one copy of a message (5 MiB at the most); the poll, which holds the
// window, waits for it this long at the most, and so do calls that give no wait of their own.
constexpr auto kLockWait = std::chrono::milliseconds(100);

// Why the queue is made anew after a message could not be written into it whole.
constexpr const char* kNoRoomLeft = "could not take a message, as /dev/shm has no room left";

boost::posix_time::ptime DeadlineAfter(std::chrono::milliseconds wait) {
  return boost::posix_time::microsec_clock::universal_time() + boost::posix_time::milliseconds(wait.count());
}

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

#ifndef BOOST_INTERPROCESS_MSG_QUEUE_CIRCULAR_INDEX
#error "the queue's messages are moved as the library's circular index moves them"
#endif

// The queue in the library's layout, on one mapping of the object that was looked at: messages go
// in and out as the library's own queue moves them (its index, lock and conditions), so that peers
// that use the library meet them, but no second open by name can reach another object. The
// accesses to the mapping are the caller's to guard (MappingFaultGuard).
class OpenQueue {
 public:
  // An existing queue, used only when it is this user's alone and whole: it is looked at before its
  // header is trusted.
  OpenQueue(ipc::open_only_t, const std::string& name) : memory_(ipc::open_only, name.c_str(), ipc::read_write) {
    RequireThisUsersAlone(Descriptor(), name);
    madeSize_ = ObjectSize(Descriptor());
    if (madeSize_ < static_cast<long long>(kHeaderOffset + sizeof(QueueHeader))) {
      throw ipc::interprocess_exception((name + " is not a whole message queue").c_str());
    }
    region_ = ipc::mapped_region(memory_, ipc::read_write, 0, static_cast<std::size_t>(madeSize_));
    bool fits = false;
    if (!MappingFaultGuard::Run([&] {
          fits = HeaderFits();
          maxMessageSize_ = Header().m_max_msg_size;
          maxMessages_ = Header().m_max_num_msg;
        }) ||
        !fits) {
      throw ipc::interprocess_exception((name + " is not a whole message queue").c_str());
    }
  }

  // Makes the queue under the name (it must not exist).
  OpenQueue(ipc::create_only_t, const std::string& name) : OpenQueue(PrivateObjectName(name)) {
    NameBuiltObject(memory_.get_name(), name);
  }

  // What OwnedObject asks of the object.
  int Descriptor() const { return memory_.get_mapping_handle().handle; }
  // Also when the object was cut to nothing and given its size again, which wipes its header.
  bool SizeChanged() const { return SizeChanged(ObjectSize(Descriptor())); }
  bool SizeChanged(long long size) const {
    if (size != madeSize_) return true;
    bool same = false;
    return !MappingFaultGuard::Run([&] { same = HeaderIsAsMade(); }) || !same;
  }
  std::shared_ptr<OpenQueue> MadeAnew(const std::string& name) const {
    return std::make_shared<OpenQueue>(ipc::create_only, name);
  }
  std::string Loss() const {
    std::size_t waiting = 0;
    if (SizeChanged() || !MappingFaultGuard::Run([&] { waiting = Header().m_cur_num_msg; })) {
      return " and the messages it held were lost";
    }
    return " and its " + std::to_string(waiting) + " waiting messages were dropped";
  }

  // Whether the queue may be used: its lock is free by the deadline, and no process died waiting
  // on one of its conditions (the notification that sending and receiving end with would wait for
  // it forever).
  bool LocksFree(boost::posix_time::ptime deadline) {
    QueueHeader& header = Header();
    if (!AwaitSpinLocksFree({&header.m_cond_recv, &header.m_cond_send}, deadline)) return false;
    if (!header.m_mutex.timed_lock(deadline)) return false;
    header.m_mutex.unlock();
    return true;
  }

  std::size_t Count() {
    QueueHeader& header = Header();
    ipc::scoped_lock<ipc::interprocess_mutex> lock(header.m_mutex);
    return header.m_cur_num_msg;
  }

  // Puts the bytes in as one message; while the queue is full, waits for room, at most until the
  // deadline when there is one (false when it passed).
  bool Send(const std::string& text, const boost::posix_time::ptime* deadline) {
    QueueHeader& header = Header();
    if (text.size() > header.m_max_msg_size) throw ipc::interprocess_exception(ipc::size_error);
    bool wakeReceiver = false;
    {
      ipc::scoped_lock<ipc::interprocess_mutex> lock(header.m_mutex);
      if (header.is_full()) {
        ++header.m_blocked_senders;
        while (header.is_full()) {
          if (deadline == nullptr) {
            header.m_cond_send.wait(lock);
          } else if (!header.m_cond_send.timed_wait(lock, *deadline) && header.is_full()) {
            --header.m_blocked_senders;
            return false;
          }
        }
        --header.m_blocked_senders;
      }
      wakeReceiver = header.m_blocked_receivers != 0;
      auto& message = header.queue_free_msg(kPriority);
      message.priority = kPriority;
      message.len = text.size();
      std::memcpy(message.data(), text.data(), text.size());
    }
    if (wakeReceiver) header.m_cond_recv.notify_one();
    return true;
  }

  // Takes the oldest message into the buffer, when there is one; never waits.
  bool TryReceive(char* buffer, std::size_t size, std::size_t& received) {
    QueueHeader& header = Header();
    if (size < header.m_max_msg_size) throw ipc::interprocess_exception(ipc::size_error);
    bool wakeSender = false;
    {
      ipc::scoped_lock<ipc::interprocess_mutex> lock(header.m_mutex);
      if (header.is_empty()) return false;
      wakeSender = header.m_blocked_senders != 0;
      auto& message = header.top_msg();
      received = message.len;
      message.len = 0;
      message.priority = 0;
      std::memcpy(buffer, message.data(), received);
      header.free_top_msg();
    }
    if (wakeSender) header.m_cond_send.notify_one();
    return true;
  }

 private:
  // Builds the queue under the private name, as the library builds it: the header, then the word
  // that says the segment is finished.
  explicit OpenQueue(const std::string& built)
      : memory_(ipc::create_only, built.c_str(), ipc::read_write, OwnerOnly()) {
    try {
      madeSize_ = static_cast<long long>(QueueHeader::get_mem_size(kQueueMessageSize, kQueueMaxMessages));
      memory_.truncate(madeSize_);
      region_ = ipc::mapped_region(memory_, ipc::read_write);
      const bool whole = MappingFaultGuard::Run([this] {
        new (static_cast<char*>(region_.get_address()) + kHeaderOffset) QueueHeader(kQueueMaxMessages, kQueueMessageSize);
        static_cast<std::atomic<std::uint32_t>*>(region_.get_address())->store(kFinishedSegment);
      });
      if (!whole) throw ipc::interprocess_exception(WhyBuildFaulted(built, Descriptor(), madeSize_).c_str());
    } catch (...) {
      ipc::shared_memory_object::remove(built.c_str());
      throw;
    }
  }

  QueueHeader& Header() const {
    return *reinterpret_cast<QueueHeader*>(static_cast<char*>(region_.get_address()) + kHeaderOffset);
  }

  // The segment is finished, and the messages its header announces lie within it.
  bool HeaderFits() const {
    if (!Finished()) return false;
    const QueueHeader& header = Header();
    const auto size = static_cast<unsigned long long>(madeSize_);
    const auto messageSize = static_cast<unsigned long long>(header.m_max_msg_size);
    const auto messages = static_cast<unsigned long long>(header.m_max_num_msg);
    if (messages == 0 || messageSize > size || messages > size / (messageSize + 1)) return false;
    return QueueHeader::get_mem_size(header.m_max_msg_size, header.m_max_num_msg) <= size;
  }

  bool Finished() const {
    return *static_cast<const volatile std::uint32_t*>(region_.get_address()) == kFinishedSegment;
  }

  // The header still announces the messages it announced when the queue was looked at or made.
  bool HeaderIsAsMade() const {
    return Finished() && Header().m_max_msg_size == maxMessageSize_ && Header().m_max_num_msg == maxMessages_;
  }

  ipc::shared_memory_object memory_;
  long long madeSize_ = 0;
  ipc::mapped_region region_;
  std::size_t maxMessageSize_ = kQueueMessageSize;
  std::size_t maxMessages_ = kQueueMaxMessages;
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
// the kept queue is missing (whyMissing says why), or when its locks are not free by the deadline;
// once they have stayed so for 30 seconds the queue is made anew, which loses the messages it held:
// a process died inside it, so one of them may be torn. refused says which.
std::shared_ptr<OpenQueue> UsableQueue(boost::posix_time::ptime deadline, ObjectAccess& refused,
                                       std::string& whyMissing) {
  std::shared_ptr<OpenQueue> kept = Owned().Kept(whyMissing);
  if (!kept) {
    if (whyMissing.empty()) return std::make_shared<OpenQueue>(ipc::open_only, MessageQueueName());
    refused = ObjectAccess::Missing;
    return nullptr;
  }
  bool free = false;
  const char* why = kChangedInSize;
  if (MappingFaultGuard::Run([&] { free = kept->LocksFree(deadline); })) {
    if (free) {
      Watch().NoteTaken();
      return kept;
    }
    refused = ObjectAccess::LockTaken;
    if (!Watch().NoteRefused()) return nullptr;
    why = StuckLockWatch::kMadeAnewBecause;
  }
  Owned().Remake(kept, why);
  kept = Owned().Kept(whyMissing);
  if (!kept) refused = ObjectAccess::Missing;
  return kept;
}

// Runs use on the usable queue, guarded against the queue being cut short under it: the kept queue
// is then made anew, as on a change of size, and use runs once more on the new one. A queue that
// faulted whole, for want of room in /dev/shm, is made anew too (the use left its lock taken), but
// use does not run again.
template <typename Use>
ObjectAccess WithQueue(boost::posix_time::ptime lockDeadline, const Use& use, std::string& whyMissing) {
  for (int attempt = 0;; ++attempt) {
    ObjectAccess refused = ObjectAccess::LockTaken;
    const std::shared_ptr<OpenQueue> queue = UsableQueue(lockDeadline, refused, whyMissing);
    if (!queue) return refused;
    if (MappingFaultGuard::Run([&] { use(*queue); })) return ObjectAccess::Done;
    const bool cutShort = queue->SizeChanged();
    if (cutShort && attempt == 1) return ObjectAccess::CutShort;
    Owned().Remake(queue, cutShort ? kChangedInSize : kNoRoomLeft);
    if (!cutShort) return ObjectAccess::NoRoom;
  }
}

bool Reported(ObjectAccess access, std::string_view operation, const std::string& whyMissing,
              std::string* whyNot = nullptr) {
  return ReportedAccess(access, operation, MessageQueueName, "the message queue", whyMissing, whyNot);
}

// Sends the text, waiting for the queue's lock until lockDeadline and for room until roomDeadline
// (for ever without one). A text that /dev/shm has no room for is not written: the write would
// fault with the queue's lock taken, and lose the queue.
QueueSendResult SendMessage(const std::string& text, boost::posix_time::ptime lockDeadline,
                            const boost::posix_time::ptime* roomDeadline, std::string* whyNot) {
  if (text.empty()) return QueueSendResult::Sent;
  try {
    std::string whyMissing;
    bool sent = false;
    // A text longer than a message is refused as such by the queue.
    const ObjectAccess access =
        text.size() <= kQueueMessageSize && RoomForObjects() < text.size()
            ? ObjectAccess::NoRoom
            : WithQueue(lockDeadline, [&](OpenQueue& queue) { sent = queue.Send(text, roomDeadline); }, whyMissing);
    if (!Reported(access, "SendQueueMessage", whyMissing, whyNot)) {
      return access == ObjectAccess::LockTaken ? QueueSendResult::Busy : QueueSendResult::Unavailable;
    }
    if (sent) return QueueSendResult::Sent;
    if (whyNot != nullptr) *whyNot = "the message queue stayed full";
    return QueueSendResult::Full;
  } catch (const ipc::interprocess_exception& error) {
    ReportInterprocessFailure("SendQueueMessage", MessageQueueName(), error.what());
    if (whyNot != nullptr) *whyNot = error.what();
    return error.get_error_code() == ipc::size_error ? QueueSendResult::TooLarge : QueueSendResult::Failed;
  }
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
  return SendMessage(text, DeadlineAfter(kLockWait), nullptr, nullptr) == QueueSendResult::Sent;
}

QueueSendResult SendQueueMessage(const std::string& text, std::chrono::milliseconds maxWait, std::string* whyNot) {
  const auto deadline = DeadlineAfter(maxWait);
  return SendMessage(text, deadline, &deadline, whyNot);
}

bool ReceiveQueueMessage(std::string& out) {
  out.clear();
  try {
    std::size_t waiting = 0;
    std::string whyMissing;
    if (!Reported(WithQueue(DeadlineAfter(kLockWait), [&waiting](OpenQueue& queue) { waiting = queue.Count(); },
                            whyMissing),
                  "ReceiveQueueMessage", whyMissing)) {
      return false;
    }
    if (waiting == 0) return false;
    out.resize(kQueueMessageSize);
    std::size_t received = 0;
    bool taken = false;
    if (!Reported(WithQueue(DeadlineAfter(kLockWait),
                            [&](OpenQueue& queue) { taken = queue.TryReceive(&out[0], out.size(), received); },
                            whyMissing),
                  "ReceiveQueueMessage", whyMissing) ||
        !taken) {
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
