#include "feedwell/core/ipc/MessageQueue.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <thread>

#include <boost/interprocess/exceptions.hpp>
#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/permissions.hpp>
#include <boost/interprocess/shared_memory_object.hpp>

#include "feedwell/core/ipc/InterprocessFailure.h"
#include "feedwell/core/ipc/InterprocessNames.h"
#include "feedwell/core/ipc/MappingFaultGuard.h"
#include "feedwell/core/ipc/NamedObjectFile.h"
#include "feedwell/core/ipc/OutOfBounds.h"
#include "feedwell/core/ipc/OwnedObject.h"
#include "feedwell/core/ipc/QueueLayout.h"
#include "feedwell/core/ipc/SpinLockSteps.h"
#include "feedwell/core/ipc/StuckLockWatch.h"

namespace ipc = boost::interprocess;

namespace {

using QueueHeader = QueueLayout::Header;
using MessageHeader = QueueLayout::MessageHeader;

constexpr unsigned int kPriority = 0;
// The queue's lock is held for one copy of a message (5 MiB at the most); the poll, which holds the
// window, waits for it this long at the most, and so do calls that give no wait of their own. So
// does the wake of a waiter that a send or a receive ends with.
constexpr auto kLockWait = std::chrono::milliseconds(100);

// The queue's lock and its conditions, as the log names them.
constexpr const char* kQueueLock = "the queue's lock";
constexpr const char* kReceiversCondition = "the receivers' condition";
constexpr const char* kSendersCondition = "the senders' condition";
// How often a sender that waits for room looks again: the reader takes a message every 2 seconds.
constexpr auto kRoomLookInterval = std::chrono::milliseconds(5);

// Why the queue is made anew after a message could not be written into it whole.
constexpr const char* kNoRoomLeft = "could not take a message, as /dev/shm has no room left";

using Deadline = std::chrono::steady_clock::time_point;

Deadline DeadlineAfter(std::chrono::milliseconds wait) { return std::chrono::steady_clock::now() + wait; }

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

// A field of the mapping, read once, in one access: another program may write it at any time, so
// what was checked is what is used. The fields that Feedwell writes are written so too: the
// number of waiting messages is read without the lock as well (for the log), and a program that
// wipes a lock taken lets two threads in at once.
template <typename Field>
Field ReadOnce(const Field& field) noexcept {
  return __atomic_load_n(&field, __ATOMIC_RELAXED);
}

template <typename Field, typename Value>
void WriteOnce(Field& field, Value value) noexcept {
  __atomic_store_n(&field, static_cast<Field>(value), __ATOMIC_RELAXED);
}

const std::size_t kPageSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));

std::size_t RoundedDown(std::size_t offset, std::size_t to) { return offset / to * to; }
std::size_t RoundedUp(std::size_t offset, std::size_t to) { return RoundedDown(offset + to - 1, to); }

// The queue in the library's layout, on one mapping of the object that was looked at: messages go
// in and out as the library's own queue moves them (its index, lock and conditions), so that peers
// that use the library meet them, but no second open by name can reach another object. Every
// count, index, pointer and length is read once from the mapping and used only within the
// queue's layout, and every word of its lock and its conditions only as the library's healthy
// ones hold it; one out of its bounds fails the use (Damaged) and is left as it is. No wait for
// the lock or a condition lasts beyond a deadline. The accesses to the mapping are guarded
// (MappingFaultGuard), in raw steps.
class OpenQueue {
 public:
  // An existing queue, used only when it is this user's alone and whole: it is looked at before its
  // header is trusted.
  OpenQueue(ipc::open_only_t, const std::string& name) : memory_(ipc::open_only, name.c_str(), ipc::read_write) {
    RequireThisUsersAlone(Descriptor(), name);
    madeSize_ = ObjectSize(Descriptor());
    if (madeSize_ < static_cast<long long>(QueueLayout::kHeaderOffset + sizeof(QueueHeader))) {
      throw ipc::interprocess_exception((name + " is not a whole message queue").c_str());
    }
    region_ = ipc::mapped_region(memory_, ipc::read_write, 0, static_cast<std::size_t>(madeSize_));
    Shape shape;
    if (!MappingFaultGuard::Run([&]() noexcept { shape = ReadShape(); }) || !Fits(shape)) {
      throw ipc::interprocess_exception((name + " is not a whole message queue").c_str());
    }
    layout_ = QueueLayout(shape.maxMessageSize, shape.maxMessages);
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
    Shape shape;
    return !MappingFaultGuard::Run([&]() noexcept { shape = ReadShape(); }) || !IsAsMade(shape);
  }
  std::shared_ptr<OpenQueue> MadeAnew(const std::string& name) const {
    return std::make_shared<OpenQueue>(ipc::create_only, name);
  }
  std::string Loss() const {
    std::size_t waiting = 0;
    if (SizeChanged() || !MappingFaultGuard::Run([&]() noexcept { waiting = ReadOnce(Header().m_cur_num_msg); }) ||
        waiting > layout_.MaxMessages) {
      return " and the messages it held were lost";
    }
    return " and its " + std::to_string(waiting) + " waiting messages were dropped";
  }

  // Whether the queue may be used: its lock is free by the deadline, and neither of its conditions
  // is in use (a process that died waiting on one leaves it so: the wake that sending and
  // receiving end with could not be given). Each try looks at all three, so that one taken does
  // not hide another out of bounds.
  ObjectAccess LocksFree(Deadline deadline, OutOfBounds& bad) {
    QueueHeader& header = Header();
    return TryUntil(deadline, [&]() noexcept {
      const ObjectAccess conditions = Graver(TryConditionIdle(&header.m_cond_recv, kReceiversCondition, bad),
                                             TryConditionIdle(&header.m_cond_send, kSendersCondition, bad));
      const ObjectAccess lock = TryTakeSpinLock(&header.m_mutex, kQueueLock, bad);
      if (lock == ObjectAccess::Done) ReleaseSpinLock(&header.m_mutex);
      return Graver(conditions, lock);
    });
  }

  ObjectAccess Count(Deadline deadline, std::size_t& waiting, OutOfBounds& bad) {
    QueueHeader& header = Header();
    const ObjectAccess taken = TakeSpinLock(&header.m_mutex, kQueueLock, deadline, bad);
    if (taken != ObjectAccess::Done) return taken;
    if (!MappingFaultGuard::Run([&]() noexcept {
          waiting = ReadOnce(header.m_cur_num_msg);
          ReleaseSpinLock(&header.m_mutex);
        })) {
      return ObjectAccess::CutShort;
    }
    if (waiting > layout_.MaxMessages) bad = {"the number of waiting messages", waiting};
    return Outcome(bad);
  }

  // Puts the bytes in as one message when the queue has room; sent stays false when it is full.
  ObjectAccess TrySend(const std::string& text, Deadline deadline, bool& sent, OutOfBounds& bad) {
    if (text.size() > layout_.MaxMessageSize) throw ipc::interprocess_exception(ipc::size_error);
    QueueHeader& header = Header();
    const ObjectAccess taken = TakeSpinLock(&header.m_mutex, kQueueLock, deadline, bad);
    if (taken != ObjectAccess::Done) return taken;
    bool wakeReceiver = false;
    if (!MappingFaultGuard::Run([&]() noexcept {
          std::size_t first = 0;
          std::size_t waiting = 0;
          if (!Positions(first, waiting, bad) || waiting == layout_.MaxMessages) {
            ReleaseSpinLock(&header.m_mutex);
            return;
          }
          // As the library puts in a message of the lowest priority: before the oldest one.
          const std::size_t position = (first == 0 ? layout_.MaxMessages : first) - 1;
          MessageHeader* const message = Slot(position, bad);
          if (message == nullptr) {
            ReleaseSpinLock(&header.m_mutex);
            return;
          }
          WriteOnce(header.m_cur_first_msg, position);
          WriteOnce(header.m_cur_num_msg, waiting + 1);
          WriteOnce(message->priority, kPriority);
          WriteOnce(message->len, text.size());
          std::memcpy(message->data(), text.data(), text.size());
          wakeReceiver = ReadOnce(header.m_blocked_receivers) != 0;
          ReleaseSpinLock(&header.m_mutex);
          sent = true;
        })) {
      return ObjectAccess::CutShort;
    }
    if (!wakeReceiver) return Outcome(bad);
    // A receiver of the library's queue waits for it (Feedwell's own poll never waits). When its
    // wake cannot be given in time, the message stays in the queue for the poll (lost only if the
    // condition stays taken until the queue is made anew, 30 seconds on); when the condition is
    // found out of bounds or cut short, the message goes with the queue, and is sent again on the
    // queue made anew (WithQueue runs the send once more).
    const ObjectAccess woken =
        NotifyCondition(&header.m_cond_recv, false, kReceiversCondition, DeadlineAfter(kLockWait), bad);
    if (woken == ObjectAccess::Damaged || woken == ObjectAccess::CutShort) {
      sent = false;
      return woken;
    }
    return ObjectAccess::Done;
  }

  // Takes the oldest message into the buffer, when there is one; never waits for one. Its slot's
  // memory goes back to the system. A message taken counts, however the wake of a sender that
  // follows ends: Done, with bad set when that found the senders' condition out of bounds.
  ObjectAccess TryReceive(char* buffer, std::size_t size, Deadline deadline, std::size_t& received, bool& taken,
                          OutOfBounds& bad) {
    if (size < layout_.MaxMessageSize) throw ipc::interprocess_exception(ipc::size_error);
    QueueHeader& header = Header();
    const ObjectAccess locked = TakeSpinLock(&header.m_mutex, kQueueLock, deadline, bad);
    if (locked != ObjectAccess::Done) return locked;
    bool wakeSender = false;
    if (!MappingFaultGuard::Run([&]() noexcept {
          std::size_t first = 0;
          std::size_t waiting = 0;
          MessageHeader* const message = Positions(first, waiting, bad) && waiting != 0
                                             ? Slot((first + waiting - 1) % layout_.MaxMessages, bad)
                                             : nullptr;
          const std::size_t length = message == nullptr ? 0 : ReadOnce(message->len);
          if (message == nullptr || length > layout_.MaxMessageSize) {
            if (message != nullptr) bad = {"a waiting message's length", length};
            ReleaseSpinLock(&header.m_mutex);
            return;
          }
          std::memcpy(buffer, message->data(), length);
          WriteOnce(message->len, 0);
          WriteOnce(message->priority, 0);
          WriteOnce(header.m_cur_num_msg, waiting - 1);
          GiveBack(*message, length);
          wakeSender = ReadOnce(header.m_blocked_senders) != 0;
          ReleaseSpinLock(&header.m_mutex);
          received = length;
          taken = true;
        })) {
      return ObjectAccess::CutShort;
    }
    // A sender of the library's queue waits for the room (Feedwell's own senders look again).
    if (wakeSender) NotifyCondition(&header.m_cond_send, false, kSendersCondition, DeadlineAfter(kLockWait), bad);
    return taken ? ObjectAccess::Done : Outcome(bad);
  }

 private:
  // The header's words that give the queue its shape, as read from the mapping.
  struct Shape {
    bool finished = false;
    std::size_t maxMessageSize = 0;
    std::size_t maxMessages = 0;
    // Where the header's pointer to the index leads, from the segment's start.
    std::size_t index = 0;
  };

  // Builds the queue under the private name, as the library builds it: the header, then the word
  // that says the segment is finished.
  explicit OpenQueue(const std::string& built)
      : memory_(ipc::create_only, built.c_str(), ipc::read_write, OwnerOnly()) {
    try {
      madeSize_ = static_cast<long long>(layout_.Size);
      memory_.truncate(madeSize_);
      region_ = ipc::mapped_region(memory_, ipc::read_write);
      const bool whole = MappingFaultGuard::Run([this]() noexcept {
        new (Base() + QueueLayout::kHeaderOffset) QueueHeader(layout_.MaxMessages, layout_.MaxMessageSize);
        reinterpret_cast<std::atomic<std::uint32_t>*>(Base())->store(kFinishedSegment);
      });
      if (!whole) throw ipc::interprocess_exception(WhyBuildFaulted(built, Descriptor(), madeSize_).c_str());
    } catch (...) {
      ipc::shared_memory_object::remove(built.c_str());
      throw;
    }
  }

  char* Base() const { return static_cast<char*>(region_.get_address()); }
  QueueHeader& Header() const { return *reinterpret_cast<QueueHeader*>(Base() + QueueLayout::kHeaderOffset); }
  // From the segment's start; beyond its end for an address before it.
  std::size_t OffsetOf(const void* address) const {
    return reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(Base());
  }

  // To be guarded.
  Shape ReadShape() const noexcept {
    const QueueHeader& header = Header();
    Shape shape;
    shape.finished = ReadOnce(*reinterpret_cast<const std::uint32_t*>(Base())) == kFinishedSegment;
    shape.maxMessageSize = ReadOnce(header.m_max_msg_size);
    shape.maxMessages = ReadOnce(header.m_max_num_msg);
    shape.index = OffsetOf(header.mp_index.get());
    return shape;
  }

  // The segment is finished, and the header's messages and index lie within it as the library
  // lays them out.
  bool Fits(const Shape& shape) const {
    if (!shape.finished) return false;
    const auto size = static_cast<unsigned long long>(madeSize_);
    if (shape.maxMessages == 0 || shape.maxMessageSize > size ||
        shape.maxMessages > size / (shape.maxMessageSize + 1)) {
      return false;
    }
    const QueueLayout layout(shape.maxMessageSize, shape.maxMessages);
    return layout.Size <= size && shape.index == layout.Index;
  }

  // The header still gives the shape it had when the queue was looked at or made.
  bool IsAsMade(const Shape& shape) const {
    return shape.finished && shape.maxMessageSize == layout_.MaxMessageSize &&
           shape.maxMessages == layout_.MaxMessages && shape.index == layout_.Index;
  }

  // Under the lock: where the waiting messages begin in the index, and how many there are.
  bool Positions(std::size_t& first, std::size_t& waiting, OutOfBounds& bad) const noexcept {
    first = ReadOnce(Header().m_cur_first_msg);
    waiting = ReadOnce(Header().m_cur_num_msg);
    if (waiting > layout_.MaxMessages) {
      bad = {"the number of waiting messages", waiting};
    } else if (first >= layout_.MaxMessages) {
      bad = {"the read index", first};
    }
    return bad.field == nullptr;
  }

  // Under the lock: the message slot that the index's entry at the position leads to, when it
  // leads to the start of one.
  MessageHeader* Slot(std::size_t position, OutOfBounds& bad) const noexcept {
    const auto& entry = *reinterpret_cast<const QueueLayout::MessagePointer*>(
        Base() + layout_.Index + position * sizeof(QueueLayout::MessagePointer));
    const std::size_t at = OffsetOf(entry.get());
    if (at < layout_.Slots || at >= layout_.Size || (at - layout_.Slots) % layout_.Stride != 0) {
      bad = {"the offset that an entry of the index leads to", at};
      return nullptr;
    }
    return reinterpret_cast<MessageHeader*>(Base() + at);
  }

  // Under the lock, once the message is taken: the whole pages that it filled within its slot go
  // back to the system and read as zeros, as in a slot never written. The library's queue keeps
  // every slot once written, which would hold 500 MiB in /dev/shm for good. A failure keeps them.
  void GiveBack(const MessageHeader& message, std::size_t length) const noexcept {
    const std::size_t slot = OffsetOf(&message);
    const std::size_t begin = RoundedUp(slot, kPageSize);
    const std::size_t end = std::min(RoundedDown(slot + layout_.Stride, kPageSize),
                                     RoundedUp(slot + sizeof(MessageHeader) + length, kPageSize));
    if (begin < end) {
      ::fallocate(Descriptor(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(begin),
                  static_cast<off_t>(end - begin));
    }
  }

  static ObjectAccess Outcome(const OutOfBounds& bad) {
    return bad.field == nullptr ? ObjectAccess::Done : ObjectAccess::Damaged;
  }

  ipc::shared_memory_object memory_;
  QueueLayout layout_{kQueueMessageSize, kQueueMaxMessages};
  long long madeSize_ = 0;
  ipc::mapped_region region_;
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
// a process died inside it, so one of them may be torn. refused says which. A queue whose lock or
// conditions hold a word out of bounds is made anew at once.
std::shared_ptr<OpenQueue> UsableQueue(Deadline deadline, ObjectAccess& refused, std::string& whyMissing) {
  std::shared_ptr<OpenQueue> kept = Owned().Kept(whyMissing);
  if (!kept) {
    if (whyMissing.empty()) return std::make_shared<OpenQueue>(ipc::open_only, MessageQueueName());
    refused = ObjectAccess::Missing;
    return nullptr;
  }
  OutOfBounds bad;
  const ObjectAccess locks = kept->LocksFree(deadline, bad);
  if (locks == ObjectAccess::Done) {
    Watch().NoteTaken();
    return kept;
  }
  if (locks == ObjectAccess::LockTaken) {
    refused = ObjectAccess::LockTaken;
    if (!Watch().NoteRefused()) return nullptr;
  }
  Owned().Remake(kept, locks == ObjectAccess::LockTaken ? StuckLockWatch::kMadeAnewBecause
                       : locks == ObjectAccess::Damaged ? bad.Why()
                                                        : kChangedInSize);
  kept = Owned().Kept(whyMissing);
  if (!kept) refused = ObjectAccess::Missing;
  return kept;
}

// Runs use(queue, deadline, bad) on the usable queue. When the queue was cut short under the use,
// or the use found a field of it out of its bounds, the kept queue is made anew, and use runs once
// more on the new one. A queue found out of bounds is made anew at the second run too, so that no
// message that the use put into it is delivered after the use failed; a use done that found one
// only after its work (a message taken) counts. A queue that faulted whole, for want of room in
// /dev/shm, is made anew too (the use left its lock taken), but use does not run again.
template <typename Use>
ObjectAccess WithQueue(Deadline lockDeadline, const Use& use, std::string& whyMissing) {
  for (int attempt = 0;; ++attempt) {
    ObjectAccess refused = ObjectAccess::LockTaken;
    const std::shared_ptr<OpenQueue> queue = UsableQueue(lockDeadline, refused, whyMissing);
    if (!queue) return refused;
    OutOfBounds bad;
    const ObjectAccess access = use(*queue, lockDeadline, bad);
    if (access == ObjectAccess::Done || access == ObjectAccess::LockTaken) {
      if (bad.Found()) Owned().Remake(queue, bad.Why());
      return access;
    }
    if (access == ObjectAccess::CutShort && !queue->SizeChanged()) {
      Owned().Remake(queue, kNoRoomLeft);
      return ObjectAccess::NoRoom;
    }
    if (attempt == 0 || access == ObjectAccess::Damaged) {
      Owned().Remake(queue, access == ObjectAccess::CutShort ? kChangedInSize : bad.Why());
    }
    if (attempt == 1) return access;
  }
}

// Sends the text, waiting for room while the queue is full: until the deadline when there is one,
// which bounds the wait for the queue's lock too; else for ever, each look waiting for the lock
// kLockWait at the most. sent stays false when the deadline passed. Each look is at the usable
// queue, so a sender that waits goes on with the queue made anew.
ObjectAccess SendWaitingForRoom(const std::string& text, const std::chrono::steady_clock::time_point* deadline,
                                bool& sent, std::string& whyMissing) {
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    const auto left = deadline == nullptr ? kLockWait : std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - now);
    const auto lockWait = std::max(left, std::chrono::milliseconds(0));
    const ObjectAccess access = WithQueue(
        DeadlineAfter(lockWait),
        [&](OpenQueue& queue, Deadline lockDeadline, OutOfBounds& bad) {
          return queue.TrySend(text, lockDeadline, sent, bad);
        },
        whyMissing);
    if (access != ObjectAccess::Done || sent) return access;
    const auto after = std::chrono::steady_clock::now();
    if (deadline != nullptr && after >= *deadline) return access;
    std::this_thread::sleep_until(deadline == nullptr ? after + kRoomLookInterval
                                                      : std::min(after + kRoomLookInterval, *deadline));
  }
}

bool Reported(ObjectAccess access, std::string_view operation, const std::string& whyMissing,
              std::string* whyNot = nullptr) {
  return ReportedAccess(access, operation, MessageQueueName, "the message queue", whyMissing, whyNot);
}

// Sends the text, waiting for room (and for the lock) until the deadline, or for room for ever
// without one. A text that /dev/shm has no room for is not written: the write would fault with
// the queue's lock taken, and lose the queue.
QueueSendResult SendMessage(const std::string& text, const std::chrono::steady_clock::time_point* deadline,
                            std::string* whyNot) {
  if (text.empty()) return QueueSendResult::Sent;
  try {
    std::string whyMissing;
    bool sent = false;
    // A text longer than a message is refused as such by the queue.
    const ObjectAccess access = text.size() <= kQueueMessageSize && RoomForObjects() < text.size()
                                    ? ObjectAccess::NoRoom
                                    : SendWaitingForRoom(text, deadline, sent, whyMissing);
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

bool SendQueueMessage(const std::string& text) { return SendMessage(text, nullptr, nullptr) == QueueSendResult::Sent; }

QueueSendResult SendQueueMessage(const std::string& text, std::chrono::milliseconds maxWait, std::string* whyNot) {
  const auto deadline = std::chrono::steady_clock::now() + maxWait;
  return SendMessage(text, &deadline, whyNot);
}

bool ReceiveQueueMessage(std::string& out) {
  out.clear();
  try {
    std::size_t waiting = 0;
    std::string whyMissing;
    if (!Reported(WithQueue(
                      DeadlineAfter(kLockWait),
                      [&waiting](OpenQueue& queue, Deadline lockDeadline, OutOfBounds& bad) {
                        return queue.Count(lockDeadline, waiting, bad);
                      },
                      whyMissing),
                  "ReceiveQueueMessage", whyMissing)) {
      return false;
    }
    if (waiting == 0) return false;
    out.resize(kQueueMessageSize);
    std::size_t received = 0;
    bool taken = false;
    if (!Reported(WithQueue(
                      DeadlineAfter(kLockWait),
                      [&](OpenQueue& queue, Deadline lockDeadline, OutOfBounds& bad) {
                        return queue.TryReceive(&out[0], out.size(), lockDeadline, received, taken, bad);
                      },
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
