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
#include <vector>

#include <boost/interprocess/exceptions.hpp>
#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/permissions.hpp>
#include <boost/interprocess/shared_memory_object.hpp>

#include "feedwell/core/ipc/CoarseClock.h"
#include "feedwell/core/ipc/InterprocessFailure.h"
#include "feedwell/core/ipc/InterprocessNotices.h"
#include "feedwell/core/ipc/InterprocessNames.h"
#include "feedwell/core/ipc/JobName.h"
#include "feedwell/core/ipc/LibraryLayoutCheck.h"
#include "feedwell/core/ipc/LockWords.h"
#include "feedwell/core/ipc/MappingFaultGuard.h"
#include "feedwell/core/ipc/NamedObjectFile.h"
#include "feedwell/core/ipc/OutOfBounds.h"
#include "feedwell/core/ipc/OwnedObject.h"
#include "feedwell/core/ipc/QueueLayout.h"
#include "feedwell/core/ipc/RecoverableObject.h"
#include "feedwell/core/ipc/RecoveryRule.h"
#include "feedwell/core/ipc/SharedObjectRemover.h"
#include "feedwell/core/ipc/SpinLockSteps.h"
#include "feedwell/core/logging/Logging.h"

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
// How often a sender that waits for room looks again: it finds the room soon after the reader
// (Feedwell's poll, which takes every waiting message at each tick) has made it.
constexpr auto kRoomLookInterval = std::chrono::milliseconds(5);

// How often the poll's look at the queue also looks at its conditions: one that a process which
// died left taken is put right then.
constexpr auto kConditionsLookInterval = std::chrono::milliseconds(100);

ipc::permissions OwnerOnly() {
  ipc::permissions permissions;
  permissions.set_permissions(0600);
  return permissions;
}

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

// What a repair of the queue's words found left taken, for its note.
struct LeftTaken {
  bool lock = false;
  bool receivers = false;
  bool senders = false;
  // Waiters counted at its conditions, or senders or receivers counted as blocked.
  bool waiters = false;
};

// The message that a repair dropped, after a process ended holding the queue's lock: the oldest,
// which it was taking, or the newest, which it was writing and had not finished. Plain data, filled
// under the guard.
struct DroppedMessage {
  enum class Kind { None, Taken, Torn };
  Kind kind = Kind::None;
  // Of the torn one: the length that its writer gave it (the one taken had its length cleared).
  std::size_t length = 0;
  // Its first bytes, as they stood: room for a job's kind and name.
  char beginning[256] = {};
};

// The dropped message as the log names it.
std::string Named(const DroppedMessage& dropped) {
  const std::string_view bytes(dropped.beginning, ::strnlen(dropped.beginning, sizeof dropped.beginning));
  std::string named = dropped.kind == DroppedMessage::Kind::Torn
                          ? "the newest message (" + std::to_string(dropped.length) + " bytes"
                          : "the oldest message (";
  if (bytes.empty()) {
    named += dropped.kind == DroppedMessage::Kind::Torn ? ", none of them written yet)" : "its first byte 0)";
  } else {
    named += std::string(dropped.kind == DroppedMessage::Kind::Torn ? ", " : "") + "beginning \"" +
             JobNameForMessage(bytes) + "\")";
  }
  return named;
}

// A message that waited in a queue that was not kept, as the log names it: by its kind and its
// job's name, when it has them.
std::string NamedWaiting(const DroppedMessage& waiting) {
  const std::string_view bytes(waiting.beginning, std::min(sizeof waiting.beginning, waiting.length));
  const std::string size = std::to_string(waiting.length) + " bytes";
  const std::size_t first = bytes.find('\n');
  const std::size_t second = first == std::string_view::npos ? first : bytes.find('\n', first + 1);
  const std::string_view kind = bytes.substr(0, first);
  if ((kind == "DATA" || kind == "PATH") && second != std::string_view::npos) {
    return "the " + std::string(kind) + " message of the job \"" +
           JobNameForMessage(bytes.substr(first + 1, second - first - 1)) + "\" (" + size + ")";
  }
  return "a message of " + size + " beginning \"" + JobNameForMessage(bytes.substr(0, 48)) + "\"";
}

// The queue in the library's layout, on one mapping of the object that was looked at: messages go
// in and out as the library's own queue moves them (its index, lock and conditions), so that peers
// that use the library meet them, but no second open by name can reach another object. Every
// count, index, pointer and length is read once from the mapping and used only within the
// queue's layout, and every word of its lock and its conditions only as the library's healthy
// ones hold it; one out of its bounds fails the use (Damaged) and is left as it is. No wait for
// the lock or a condition lasts beyond a deadline. The accesses to the mapping are guarded
// (MappingFaultGuard), in raw steps.
//
// Every room's memory is taken when the queue is made (ReserveObjectMemory), and stays: no write
// of a host's into a room can meet a page that a full /dev/shm cannot give. A room is all zeros
// while no message waits in it (as made, and cleared when its message is taken), so that a message
// whose writer ended inside the lock shows where its copy stopped (TornAt).
class OpenQueue final : public RecoverableObject {
 public:
  // An existing queue, used only when it is this user's alone and whole: it is looked at before its
  // header is trusted. readOnly: one that is only read (its waiting messages named), whoever may
  // open it.
  OpenQueue(ipc::open_only_t, const std::string& name, bool readOnly = false)
      : memory_(ipc::open_only, name.c_str(), readOnly ? ipc::read_only : ipc::read_write) {
    RequireLibraryLayout();
    if (!readOnly) RequireThisUsersAlone(Descriptor(), name);
    madeSize_ = ObjectSize(Descriptor());
    if (madeSize_ < static_cast<long long>(QueueLayout::kHeaderOffset + sizeof(QueueHeader))) {
      throw ipc::interprocess_exception((name + " is not a whole message queue").c_str());
    }
    region_ = ipc::mapped_region(memory_, readOnly ? ipc::read_only : ipc::read_write, 0,
                                 static_cast<std::size_t>(madeSize_));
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

  int Descriptor() const override { return memory_.get_mapping_handle().handle; }
  using RecoverableObject::SizeChanged;
  // Also when the object was cut to nothing and given its size again, which wipes its header.
  bool SizeChanged(long long size) const override { return size != madeSize_ || MappingChanged(); }
  bool MappingChanged() const override {
    Shape shape;
    return !MappingFaultGuard::Run([&]() noexcept { shape = ReadShape(); }) || !IsAsMade(shape);
  }
  std::shared_ptr<RecoverableObject> MadeAnew(const std::string& name) const override {
    return std::make_shared<OpenQueue>(ipc::create_only, name);
  }
  std::string Loss(bool kept) const override {
    const std::size_t waiting = Waiting();
    if (kept) {
      if (waiting == 0) return "";
      return " (its " + std::to_string(waiting) + " waiting messages are still taken from it)";
    }
    if (waiting > layout_.MaxMessages) return " and the messages it held were lost";
    return " and its " + std::to_string(waiting) + " waiting messages were dropped";
  }
  bool Drained() const override { return Waiting() == 0; }

  // Its shape and size are those of the queue that Feedwell makes.
  bool OfFeedwellsShape() const {
    const QueueLayout made(kQueueMessageSize, kQueueMaxMessages);
    return layout_.MaxMessages == made.MaxMessages && layout_.MaxMessageSize == made.MaxMessageSize &&
           madeSize_ == static_cast<long long>(made.Size);
  }

  // For a queue that a run which ended without removing it left under the name: under the lock,
  // marks the messages that wait now as from before (TryTake tells them; waiting: how many), and
  // with clearRooms (its memory is taken) clears the rooms where no message waits, as a queue that
  // Feedwell makes has them, so that a message whose writer ends inside the lock shows where its
  // copy stopped.
  ObjectAccess TakeOver(WaitEnd end, bool clearRooms, std::size_t& waiting, OutOfBounds& bad) {
    std::vector<char> marks(layout_.MaxMessages, 0);
    const ObjectAccess locked = Lock(end, false, bad);
    if (locked != ObjectAccess::Done) return locked;
    if (!MappingFaultGuard::Run([&]() noexcept {
          std::size_t first = 0;
          if (Positions(first, waiting, bad)) {
            for (std::size_t k = 0; k < layout_.MaxMessages; ++k) {
              MessageHeader* const message = Slot((first + k) % layout_.MaxMessages, bad);
              if (message == nullptr) break;
              if (k < waiting) {
                marks[SlotNumber(message)] = 1;
                continue;
              }
              if (!clearRooms) continue;
              WriteOnce(message->len, 0);
              WriteOnce(message->priority, 0);
              std::memset(message->data(), 0, layout_.MaxMessageSize);
            }
          }
          fromBefore_ = std::move(marks);
          ReleaseSpinLock(holds_, &Header().m_mutex);
        })) {
      return ObjectAccess::CutShort;
    }
    return Outcome(bad);
  }

  // The messages that wait, oldest first, as the log names them; read without the lock, for a
  // queue that is not kept. Empty when they cannot be read.
  std::vector<std::string> WaitingNames() const {
    // A queue of another shape may hold more than the log should name.
    std::vector<DroppedMessage> beginnings(std::min(layout_.MaxMessages, kQueueMaxMessages));
    std::size_t count = 0;
    if (!MappingFaultGuard::Run([&]() noexcept {
          OutOfBounds bad;
          std::size_t first = 0;
          std::size_t waiting = 0;
          if (!Positions(first, waiting, bad)) return;
          for (; count < waiting && count < beginnings.size(); ++count) {
            MessageHeader* const message = Slot(layout_.OldestPosition(first, waiting - count), bad);
            if (message == nullptr) return;
            DroppedMessage& named = beginnings[count];
            named.length = ReadOnce(message->len);
            std::memcpy(named.beginning, message->data(),
                        std::min({sizeof named.beginning, named.length, layout_.MaxMessageSize}));
          }
        })) {
      return {};
    }
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) names.push_back(NamedWaiting(beginnings[i]));
    return names;
  }

  // Puts right the queue's lock and conditions, which no other process can hold now, when
  // processes that no longer exist left them taken or are counted as waiting at them
  // (RepairWords): no process waits at them then, since Feedwell's own never do. A process that
  // died holding the queue's lock may have been writing the newest message, or taking the oldest
  // (whose length it cleared first): that one is dropped.
  Repair RepairIfAlone(OutOfBounds& bad, RepairNote& note) override {
    QueueHeader& header = Header();
    void* const words[] = {&header.m_mutex, &header.m_cond_recv, &header.m_cond_send};
    const char* const names[] = {kQueueLock, "the entry lock of the receivers' condition",
                                 "the entry lock of the senders' condition"};
    LeftTaken left;
    DroppedMessage dropped;
    std::size_t waiting = 0;
    const Repair repair = RepairWords(
        holds_, words, names, 3, bad,
        [&](const FrozenWords& frozen) noexcept {
          if (!ConditionCommandHealthy(&header.m_cond_recv, frozen.FoundTaken(1), kReceiversCondition, bad) ||
              !ConditionCommandHealthy(&header.m_cond_send, frozen.FoundTaken(2), kSendersCondition, bad)) {
            return false;
          }
          left.waiters = ConditionWaiters(&header.m_cond_recv) != 0 || ConditionWaiters(&header.m_cond_send) != 0 ||
                         ReadOnce(header.m_blocked_senders) != 0 || ReadOnce(header.m_blocked_receivers) != 0;
          return frozen.AnyFoundTaken() || left.waiters;
        },
        [&](const FrozenWords& frozen) noexcept {
          left.lock = frozen.FoundTaken(0);
          left.receivers = frozen.FoundTaken(1);
          left.senders = frozen.FoundTaken(2);
          // No process that exists waits at either condition, nor is about to.
          ClearCondition(&header.m_cond_recv);
          ClearCondition(&header.m_cond_send);
          WriteOnce(header.m_blocked_senders, 0);
          WriteOnce(header.m_blocked_receivers, 0);
          if (left.lock) DropTornMessage(dropped);
          waiting = ReadOnce(header.m_cur_num_msg);
        });
    if (repair == Repair::PutRight) {
      note.what = Note(left, dropped, waiting, "");
      note.lost = dropped.kind != DroppedMessage::Kind::None;
    }
    return repair;
  }

  // The queue's lock shows a hold, and the positions that every holder moves: its word, the first
  // waiting message's place in the index and the number of waiting messages.
  bool SeeHolds(HoldWords& seen) const override {
    return MappingFaultGuard::Run([&]() noexcept {
      const QueueHeader& header = Header();
      seen.words[0] = ReadOnce(*reinterpret_cast<const std::uint32_t*>(&header.m_mutex));
      seen.words[1] = ReadOnce(header.m_cur_first_msg);
      seen.words[2] = ReadOnce(header.m_cur_num_msg);
      seen.held = seen.words[0] != LockWords::kFree;
    });
  }

  // Puts right the queue's lock, which a process that ended left taken while other processes keep
  // the queue open (the lease keeper judged it gone): when its holder goes on with nothing, as
  // seen, the message that process was moving is dropped as in a repair alone, and the lock is let
  // go, for the processes that wait at it. Its conditions are left as they are: processes that go
  // on may wait at them.
  Repair RepairHoldsOfGone(const HoldWords& seen, const std::string& judged, OutOfBounds& bad,
                           RepairNote& note) override {
    QueueHeader& header = Header();
    void* const words[] = {&header.m_mutex};
    const char* const names[] = {kQueueLock};
    DroppedMessage dropped;
    std::size_t waiting = 0;
    const Repair repair = RepairWords(
        holds_, words, names, 1, bad,
        [&](const FrozenWords& frozen) noexcept {
          return frozen.FoundTaken(0) && ReadOnce(header.m_cur_first_msg) == seen.words[1] &&
                 ReadOnce(header.m_cur_num_msg) == seen.words[2];
        },
        [&](const FrozenWords&) noexcept {
          DropTornMessage(dropped);
          waiting = ReadOnce(header.m_cur_num_msg);
        });
    if (repair == Repair::PutRight) {
      LeftTaken left;
      left.lock = true;
      note.what = Note(left, dropped, waiting, judged);
      note.lost = dropped.kind != DroppedMessage::Kind::None;
    }
    return repair;
  }

  const void* MappedAt() const override { return region_.get_address(); }
  std::size_t MappedSize() const override { return region_.get_size(); }

  // Takes the queue's lock, trying until the deadline; with conditions, only while neither of them
  // is in use (a process that died waiting on one leaves it so: the wake that sending and receiving
  // end with could not be given). Each try looks at all three, so that one taken does not hide
  // another out of bounds.
  ObjectAccess Lock(WaitEnd end, bool conditions, OutOfBounds& bad) {
    QueueHeader& header = Header();
    return TryUntil(end, [&]() noexcept {
      const ObjectAccess idle =
          conditions ? Graver(TryConditionIdle(holds_, &header.m_cond_recv, kReceiversCondition, bad),
                              TryConditionIdle(holds_, &header.m_cond_send, kSendersCondition, bad))
                     : ObjectAccess::Done;
      if (idle == ObjectAccess::Damaged) return idle;
      const ObjectAccess lock = TryTakeSpinLock(holds_, &header.m_mutex, kQueueLock, bad);
      if (lock == ObjectAccess::Done && idle != ObjectAccess::Done) ReleaseSpinLock(holds_, &header.m_mutex);
      return Graver(idle, lock);
    });
  }

  // How many messages wait, and the length of the oldest (when one waits). A queue for longer
  // messages than Feedwell's (another program made it) is not read: its messages need not fit
  // what Feedwell takes. The conditions are looked at too, at most every kConditionsLookInterval:
  // one that a process which died waiting on it left taken is put right then.
  ObjectAccess Peek(WaitEnd end, std::size_t& waiting, std::size_t& length, OutOfBounds& bad) {
    if (layout_.MaxMessageSize > kQueueMessageSize) throw ipc::interprocess_exception(ipc::size_error);
    const std::int64_t now = CoarseNanoseconds();
    const bool conditions =
        now - conditionsLookedAt_.load(std::memory_order_relaxed) >= Nanoseconds(kConditionsLookInterval);
    const ObjectAccess locked = Lock(end, conditions, bad);
    if (conditions && locked == ObjectAccess::Done) conditionsLookedAt_.store(now, std::memory_order_relaxed);
    if (locked != ObjectAccess::Done) return locked;
    if (!MappingFaultGuard::Run([&]() noexcept {
          std::size_t first = 0;
          const MessageHeader* oldest = nullptr;
          if (Positions(first, waiting, bad) && waiting != 0) {
            oldest = Slot(layout_.OldestPosition(first, waiting), bad);
          }
          if (oldest != nullptr) {
            length = ReadOnce(oldest->len);
            if (length > layout_.MaxMessageSize) bad = {"a waiting message's length", length};
          }
          ReleaseSpinLock(holds_, &Header().m_mutex);
        })) {
      return ObjectAccess::CutShort;
    }
    if (!bad.Found() && waiting == 0) foundEmpty_.store(now, std::memory_order_relaxed);
    return Outcome(bad);
  }
  // When a Peek last found the queue empty, or it was made (CoarseNanoseconds): every message in it
  // was sent since. 0 for a queue that this process opened, whose past it does not know.
  std::int64_t FoundEmpty() const { return foundEmpty_.load(std::memory_order_relaxed); }

  // Puts the bytes in as one message when the queue has room; sent stays false when it is full.
  ObjectAccess TrySend(const std::string& text, WaitEnd end, bool& sent, OutOfBounds& bad) {
    if (text.size() > layout_.MaxMessageSize) throw ipc::interprocess_exception(ipc::size_error);
    QueueHeader& header = Header();
    const ObjectAccess locked = Lock(end, false, bad);
    if (locked != ObjectAccess::Done) return locked;
    bool wakeReceiver = false;
    // Set while the message's own room is written: its memory was taken when the queue was made,
    // but another program may have cut pages out of it, and a write there faults when /dev/shm has
    // no page left. The queue's words are changed only after it, so such a fault leaves the queue
    // as it was.
    volatile bool writingRoom = false;
    if (!MappingFaultGuard::Run([&]() noexcept {
          std::size_t first = 0;
          std::size_t waiting = 0;
          if (!Positions(first, waiting, bad) || waiting == layout_.MaxMessages) {
            ReleaseSpinLock(holds_, &header.m_mutex);
            return;
          }
          // As the library puts in a message of the lowest priority: before the oldest one.
          const std::size_t position = layout_.NextSendPosition(first);
          MessageHeader* const message = Slot(position, bad);
          if (message == nullptr) {
            ReleaseSpinLock(holds_, &header.m_mutex);
            return;
          }
          writingRoom = true;
          WriteOnce(message->priority, kPriority);
          WriteOnce(message->len, text.size());
          std::memcpy(message->data(), text.data(), text.size());
          writingRoom = false;
          WriteOnce(header.m_cur_first_msg, position);
          WriteOnce(header.m_cur_num_msg, waiting + 1);
          wakeReceiver = ReadOnce(header.m_blocked_receivers) != 0;
          ReleaseSpinLock(holds_, &header.m_mutex);
          sent = true;
        })) {
      if (!writingRoom || SizeChanged() || RoomForObjects() >= kPageSize ||
          !MappingFaultGuard::Run([&]() noexcept { ReleaseSpinLock(holds_, &header.m_mutex); })) {
        return ObjectAccess::CutShort;
      }
      return ObjectAccess::NoRoom;
    }
    if (!wakeReceiver) return Outcome(bad);
    // A receiver of the library's queue waits for it (Feedwell's own poll never waits). When its
    // wake cannot be given in time, the message stays in the queue for the poll; when the
    // condition is found out of bounds or cut short, the message goes with the queue, and is sent
    // again on the queue made anew (the rule runs the send once more).
    const ObjectAccess woken =
        NotifyCondition(holds_, &header.m_cond_recv, false, kReceiversCondition, WaitEnd::After(kLockWait), bad);
    if (woken == ObjectAccess::Damaged || woken == ObjectAccess::CutShort) {
      sent = false;
      return woken;
    }
    return ObjectAccess::Done;
  }

  // Takes the oldest message into the buffer, when there is one and the buffer holds it (received
  // is then its length; else, when it is longer, received says how long, and taken stays false).
  // Never waits for one. A message taken counts, however the wake of a sender that follows ends:
  // Done, with bad set when that found the senders' condition out of bounds.
  ObjectAccess TryTake(char* buffer, std::size_t size, WaitEnd end, std::size_t& received, bool& taken,
                       bool& fromBefore, OutOfBounds& bad) {
    QueueHeader& header = Header();
    const ObjectAccess locked = Lock(end, false, bad);
    if (locked != ObjectAccess::Done) return locked;
    bool wakeSender = false;
    if (!MappingFaultGuard::Run([&]() noexcept {
          std::size_t first = 0;
          std::size_t waiting = 0;
          const std::size_t position = Positions(first, waiting, bad) && waiting != 0
                                           ? layout_.OldestPosition(first, waiting)
                                           : layout_.MaxMessages;
          MessageHeader* const message = position < layout_.MaxMessages ? Slot(position, bad) : nullptr;
          const std::size_t length = message == nullptr ? 0 : ReadOnce(message->len);
          if (message == nullptr || length > layout_.MaxMessageSize || length > size) {
            if (message != nullptr && length > layout_.MaxMessageSize) bad = {"a waiting message's length", length};
            received = length;
            ReleaseSpinLock(holds_, &header.m_mutex);
            return;
          }
          std::memcpy(buffer, message->data(), length);
          WriteOnce(message->len, 0);
          WriteOnce(message->priority, 0);
          std::memset(message->data(), 0, length);
          fromBefore = TakeMark(message);
          WriteOnce(header.m_cur_num_msg, waiting - 1);
          wakeSender = ReadOnce(header.m_blocked_senders) != 0;
          ReleaseSpinLock(holds_, &header.m_mutex);
          received = length;
          taken = true;
        })) {
      return ObjectAccess::CutShort;
    }
    // A sender of the library's queue waits for the room (Feedwell's own senders look again).
    if (wakeSender) {
      NotifyCondition(holds_, &header.m_cond_send, false, kSendersCondition, WaitEnd::After(kLockWait), bad);
    }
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
      : memory_(ipc::create_only, built.c_str(), ipc::read_write, OwnerOnly()), foundEmpty_(CoarseNanoseconds()) {
    try {
      RequireLibraryLayout();
      madeSize_ = static_cast<long long>(layout_.Size);
      memory_.truncate(madeSize_);
      ReserveObjectMemory(Descriptor(), madeSize_);
      region_ = ipc::mapped_region(memory_, ipc::read_write);
      const bool whole = MappingFaultGuard::Run([this]() noexcept {
        new (Base() + QueueLayout::kHeaderOffset) QueueHeader(layout_.MaxMessages, layout_.MaxMessageSize);
        reinterpret_cast<std::atomic<std::uint32_t>*>(Base())->store(QueueLayout::kFinishedSegment);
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
    shape.finished = ReadOnce(*reinterpret_cast<const std::uint32_t*>(Base())) == QueueLayout::kFinishedSegment;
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

  // The number of waiting messages, read without the lock, for the log and for a replaced queue's
  // look; beyond the queue's bound when it cannot be read.
  std::size_t Waiting() const {
    std::size_t waiting = layout_.MaxMessages + 1;
    if (SizeChanged() || !MappingFaultGuard::Run([&]() noexcept { waiting = ReadOnce(Header().m_cur_num_msg); })) {
      return layout_.MaxMessages + 1;
    }
    return waiting;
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

  QueueLayout::MessagePointer& Entry(std::size_t position) const noexcept {
    return *reinterpret_cast<QueueLayout::MessagePointer*>(Base() + layout_.Index +
                                                            position * sizeof(QueueLayout::MessagePointer));
  }

  // Under the lock: the message slot that the index's entry at the position leads to, when it
  // leads to the start of one.
  MessageHeader* Slot(std::size_t position, OutOfBounds& bad) const noexcept {
    const std::size_t at = OffsetOf(Entry(position).get());
    if (at < layout_.Slots || at >= layout_.Size || (at - layout_.Slots) % layout_.Stride != 0) {
      bad = {"the offset that an entry of the index leads to", at};
      return nullptr;
    }
    return reinterpret_cast<MessageHeader*>(Base() + at);
  }

  // The number of the slot that Slot gave.
  std::size_t SlotNumber(const MessageHeader* message) const noexcept {
    return (OffsetOf(message) - layout_.Slots) / layout_.Stride;
  }

  // Under the frozen lock, for a repair: the message that a process which ended holding the lock
  // was moving, when it did not finish: the oldest, when its length is 0 (the library's receive
  // clears it before its copy, and ends by taking the message off), or the newest, when its copy
  // stopped (TornAt). Every other message is whole: it was in the queue before that process took
  // the lock. The room of the one dropped is cleared, as a taken message's is.
  void DropTornMessage(DroppedMessage& dropped) noexcept {
    QueueHeader& header = Header();
    OutOfBounds bad;
    std::size_t first = 0;
    std::size_t waiting = 0;
    if (!Positions(first, waiting, bad) || waiting == 0) return;
    MessageHeader* const oldest = Slot(layout_.OldestPosition(first, waiting), bad);
    MessageHeader* const newest = Slot(first, bad);
    if (oldest == nullptr || newest == nullptr) return;
    if (ReadOnce(oldest->len) == 0) {
      dropped.kind = DroppedMessage::Kind::Taken;
      std::memcpy(dropped.beginning, oldest->data(), std::min(sizeof dropped.beginning, layout_.MaxMessageSize));
      WriteOnce(oldest->priority, 0);
      std::memset(oldest->data(), 0, layout_.MaxMessageSize);
      TakeMark(oldest);
      WriteOnce(header.m_cur_num_msg, waiting - 1);
      return;
    }
    const std::size_t length = ReadOnce(newest->len);
    if (length > layout_.MaxMessageSize || !TornAt(*newest, length)) return;
    dropped.kind = DroppedMessage::Kind::Torn;
    dropped.length = length;
    std::memcpy(dropped.beginning, newest->data(), std::min(sizeof dropped.beginning, length));
    WriteOnce(newest->len, 0);
    WriteOnce(newest->priority, 0);
    std::memset(newest->data(), 0, length);
    TakeMark(newest);
    // A writer that was taken for gone but stood still unseen may go on writing into its room: the
    // room goes where the next sends come to last (the library puts a message of the lowest
    // priority before the oldest), not where the next one goes.
    if (waiting < layout_.MaxMessages) {
      QueueLayout::MessagePointer& torn = Entry(first);
      QueueLayout::MessagePointer& last = Entry((first + waiting) % layout_.MaxMessages);
      MessageHeader* const free = last.get();
      last = torn.get();
      torn = free;
    }
    WriteOnce(header.m_cur_first_msg, (first + 1) % layout_.MaxMessages);
    WriteOnce(header.m_cur_num_msg, waiting - 1);
  }

  // Under the lock: whether the message in the slot waited there when the queue was taken over
  // from before; its mark goes with it.
  bool TakeMark(const MessageHeader* message) noexcept {
    const std::size_t slot = SlotNumber(message);
    if (slot >= fromBefore_.size() || fromBefore_[slot] == 0) return false;
    fromBefore_[slot] = 0;
    return true;
  }

  // Whether the copy of the message, of the length given, into its room stopped before its end. The
  // room was all zeros, and the copy (glibc's memcpy, which hosts use through the library) writes a
  // message's last bytes at its end, and a long message's first bytes after the rest: so a copy that
  // stopped left its first or its last byte 0, but in the few stores of a short message's last
  // instructions. A message whose host gave it a first or a last byte 0 looks the same, and so does
  // one whose length was written but none of its bytes.
  static bool TornAt(MessageHeader& message, std::size_t length) noexcept {
    const auto* const data = static_cast<const unsigned char*>(message.data());
    return length == 0 || data[0] == 0 || data[length - 1] == 0;
  }

  // What a repair put right; judged: how the holder was judged gone while other processes kept the
  // queue open, empty when none had it open.
  static std::string Note(const LeftTaken& left, const DroppedMessage& dropped, std::size_t waiting,
                          const std::string& judged) {
    std::string words;
    int count = 0;
    for (const auto& [taken, name] : {std::pair<bool, const char*>{left.lock, "its lock"},
                                      {left.receivers, "its receivers' condition"},
                                      {left.senders, "its senders' condition"}}) {
      if (!taken) continue;
      words += (count == 0 ? "" : " and ") + std::string(name);
      ++count;
    }
    // A repair names a word found taken, or the waiters counted.
    std::string note;
    if (count > 0) note = words + (count > 1 ? " were" : " was") + " left taken by a process that no longer exists";
    if (!judged.empty()) note += " while other programs kept the queue open (" + judged + ")";
    if (left.waiters) {
      note += count == 0 ? "processes" : ", and processes";
      note += " that no longer exist were counted as waiting at its conditions";
    }
    note += "; put right in place, with its " + std::to_string(waiting) + " waiting messages";
    if (dropped.kind == DroppedMessage::Kind::Taken) {
      note += "; " + Named(dropped) + ", which that process was taking, was dropped";
    }
    if (dropped.kind == DroppedMessage::Kind::Torn) {
      note += "; " + Named(dropped) + ", which that process was writing and did not finish, was refused as torn";
    }
    return note;
  }

  static ObjectAccess Outcome(const OutOfBounds& bad) {
    return bad.field == nullptr ? ObjectAccess::Done : ObjectAccess::Damaged;
  }

  ipc::shared_memory_object memory_;
  QueueLayout layout_{kQueueMessageSize, kQueueMaxMessages};
  long long madeSize_ = 0;
  ipc::mapped_region region_;
  WordHolds holds_;
  // For a queue kept from before (TakeOver), by slot: a message waited there when it was taken
  // over, and has not been taken since. Under the queue's lock.
  std::vector<char> fromBefore_;
  // When a Peek last looked at the conditions (CoarseNanoseconds); 0: never.
  std::atomic<std::int64_t> conditionsLookedAt_{0};
  std::atomic<std::int64_t> foundEmpty_{0};
};

// The queue as Feedwell, which makes it, holds it. Never destroyed: the lease keeper's thread
// looks at its queues until the process ends.
OwnedObject<OpenQueue>& Owned() {
  static auto* owned = new OwnedObject<OpenQueue>("The message queue", "other programs cannot hand it jobs.");
  return *owned;
}

// Where a use runs: on the kept queue (this process made it), on one that it replaced, or on one
// opened afresh by a process that did not make it.
enum class Held { Kept, Replaced, Afresh };

// Runs use(queue, bad): on the kept queue, as its rule says, and on a replaced one likewise; on one
// opened afresh, once. Every use of the queue takes its lock alone, so all are exclusive.
template <typename Use>
ObjectAccess RunOn(Held held, const std::shared_ptr<OpenQueue>& queue, const Use& use, std::string& whyMissing) {
  switch (held) {
    case Held::Kept: return RecoveryRule::Use(Owned(), RecoveryRule::Held::Kept, queue, true, use, whyMissing);
    case Held::Replaced:
      return RecoveryRule::Use(Owned(), RecoveryRule::Held::Replaced, queue, true, use, whyMissing);
    case Held::Afresh: break;
  }
  OutOfBounds bad;
  return use(*queue, bad);
}

// The queue that this process uses for a call: the kept one, or one opened afresh when it made
// none. Empty (whyMissing says why) when the kept one is missing.
std::shared_ptr<OpenQueue> QueueToUse(Held& held, std::string& whyMissing) {
  std::shared_ptr<OpenQueue> kept = Owned().Kept(whyMissing);
  held = kept || !whyMissing.empty() ? Held::Kept : Held::Afresh;
  if (kept || !whyMissing.empty()) return kept;
  return std::make_shared<OpenQueue>(ipc::open_only, MessageQueueName());
}

// Sends the text, waiting for room while the queue is full: until the deadline when there is one,
// which bounds the wait for the queue's lock too; else for ever, each look waiting for the lock
// kLockWait at the most. sent stays false when the deadline passed. Each look is at the queue
// to use then, so a sender that waits goes on with the queue made anew.
ObjectAccess SendWaitingForRoom(const std::string& text, const std::chrono::steady_clock::time_point* deadline,
                                bool& sent, std::string& whyMissing) {
  for (;;) {
    Held held = Held::Kept;
    const std::shared_ptr<OpenQueue> queue = QueueToUse(held, whyMissing);
    if (!queue) return ObjectAccess::Missing;
    const WaitEnd end = deadline == nullptr ? WaitEnd::After(kLockWait) : WaitEnd::At(*deadline);
    const ObjectAccess access = RunOn(
        held, queue, [&](OpenQueue& open, OutOfBounds& bad) { return open.TrySend(text, end, sent, bad); },
        whyMissing);
    if (access != ObjectAccess::Done || sent) return access;
    const auto after = std::chrono::steady_clock::now();
    if (deadline != nullptr && after >= *deadline) return access;
    std::this_thread::sleep_until(deadline == nullptr ? after + kRoomLookInterval
                                                      : std::min(after + kRoomLookInterval, *deadline));
  }
}

// Takes the oldest message of the queue into out, sized to it; taken stays false when none waits.
// A replaced queue is tried once, never waited for: the poll takes from the kept one too.
// foundEmpty: when the queue that the message was taken from was last found empty (FoundEmpty).
ObjectAccess TakeOne(Held held, const std::shared_ptr<OpenQueue>& queue, std::string& out, bool& taken,
                     bool& fromBefore, std::int64_t& foundEmpty, std::string& whyMissing) {
  const auto wait = held == Held::Replaced ? WaitEnd::Clock::duration::zero() : WaitEnd::Clock::duration(kLockWait);
  // A second look when the oldest message grew between the two (another reader took the first).
  for (int look = 0; look < 2; ++look) {
    std::size_t waiting = 0;
    std::size_t length = 0;
    ObjectAccess access = RunOn(
        held, queue,
        [&](OpenQueue& open, OutOfBounds& bad) { return open.Peek(WaitEnd::After(wait), waiting, length, bad); },
        whyMissing);
    if (access != ObjectAccess::Done || waiting == 0) return access;
    out.resize(length);
    std::size_t received = 0;
    access = RunOn(
        held, queue,
        [&](OpenQueue& open, OutOfBounds& bad) {
          foundEmpty = open.FoundEmpty();
          return open.TryTake(out.data(), out.size(), WaitEnd::After(wait), received, taken, fromBefore, bad);
        },
        whyMissing);
    if (access != ObjectAccess::Done || taken) {
      out.resize(taken ? received : 0);
      return access;
    }
  }
  out.clear();
  return ObjectAccess::Done;
}

bool Reported(ObjectAccess access, std::string_view operation, const std::string& whyMissing,
              std::string* whyNot = nullptr) {
  return ReportedAccess(access, operation, MessageQueueName, "the message queue", whyMissing, whyNot);
}

// Sends the text, waiting for room (and for the lock) until the deadline, or for room for ever
// without one.
QueueSendResult SendMessage(const std::string& text, const std::chrono::steady_clock::time_point* deadline,
                            std::string* whyNot) {
  if (text.empty()) return QueueSendResult::Sent;
  try {
    std::string whyMissing;
    bool sent = false;
    const ObjectAccess access = SendWaitingForRoom(text, deadline, sent, whyMissing);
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

namespace {

// Keeps the queue left under the name, with its waiting messages, when it is this user's alone,
// whole and of Feedwell's shape; throws why not (nothing kept then).
bool KeepLeftQueue(const std::string& name) {
  const auto left = std::make_shared<OpenQueue>(ipc::open_only, name);
  if (!left->OfFeedwellsShape()) throw ipc::interprocess_exception("it is not of the shape that Feedwell makes");
  std::string noMemory;
  try {
    ReserveObjectMemory(left->Descriptor(), static_cast<long long>(QueueLayout(kQueueMessageSize, kQueueMaxMessages).Size));
  } catch (const ipc::interprocess_exception& error) {
    noMemory = error.what();
  }
  const bool named = Owned().Make(
      name, [](const std::string& made) { return std::make_shared<OpenQueue>(ipc::create_only, made); }, left);
  std::size_t waiting = 0;
  std::string whyMissing;
  const ObjectAccess taken = RunOn(
      Held::Kept, left,
      [&](OpenQueue& open, OutOfBounds& bad) {
        return open.TakeOver(WaitEnd::After(kLockWait), noMemory.empty(), waiting, bad);
      },
      whyMissing);
  if (auto log = GetLogger("Interprocess").lock()) {
    if (taken == ObjectAccess::Done && waiting == 0) {
      log->info("The message queue \"{}\" was kept from before Feedwell started; no message waited in it", name);
    } else if (taken == ObjectAccess::Done) {
      log->info("The message queue \"{}\" was kept from before Feedwell started, with the {} that waited in it: "
                "they are taken in their order",
                name, waiting == 1 ? std::string("message") : std::to_string(waiting) + " messages");
    } else {
      log->warn("The message queue \"{}\" was kept from before Feedwell started; its lock stayed taken, so the "
                "messages that wait in it are taken as they come, without being told as from before",
                name);
    }
  }
  // A host's write into a page that /dev/shm cannot give would end it: the queue is made anew as
  // soon as there is room, and this one kept beside it until it is drained.
  if (!noMemory.empty()) {
    Owned().Remake(left, "was kept from before Feedwell started, but its memory could not be taken (" + noMemory + ")",
                   RecoveryRule::Old::KeptBeside);
  }
  return named;
}

}  // namespace

bool KeepOrCreateMessageQueue() {
  const std::string name = MessageQueueName();
  if (HolderOfName(name) != NameHolder::ThisUser) return CreateMessageQueue();
  try {
    return KeepLeftQueue(name);
  } catch (const ipc::interprocess_exception& error) {
    std::vector<std::string> names;
    try {
      names = OpenQueue(ipc::open_only, name, true).WaitingNames();
    } catch (const ipc::interprocess_exception&) {
    }
    std::string text = "The message queue \"" + name + "\" that was left from before Feedwell started could not be kept (" +
                       error.what() + "), so it was removed";
    if (names.empty()) {
      text += "; no message that waited in it could be read";
    } else {
      text += " with the " + std::to_string(names.size()) + " messages that waited in it:";
      for (std::size_t i = 0; i < names.size(); ++i) text += (i == 0 ? " " : "; ") + names[i];
    }
    if (auto log = GetLogger("Interprocess").lock()) log->error("{}", text);
    PostInterprocessNotice(text);
  }
  RemoveSharedObject(name);
  return CreateMessageQueue();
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

bool ReceiveQueueMessage(std::string& out, std::chrono::nanoseconds* waited, bool* fromBefore) {
  out.clear();
  try {
    std::string whyMissing;
    Held held = Held::Kept;
    const std::shared_ptr<OpenQueue> queue = QueueToUse(held, whyMissing);
    if (!queue) return Reported(ObjectAccess::Missing, "ReceiveQueueMessage", whyMissing);
    bool taken = false;
    bool before = false;
    std::int64_t foundEmpty = 0;
    const auto tell = [&] {
      if (waited != nullptr) *waited = std::chrono::nanoseconds(CoarseNanoseconds() - foundEmpty);
      if (fromBefore != nullptr) *fromBefore = before;
      return true;
    };
    // The queues that this one replaced first: their messages were sent before, or by programs
    // that still keep them open.
    if (held == Held::Kept) {
      for (const std::shared_ptr<OpenQueue>& replaced : Owned().Replaced()) {
        if (TakeOne(Held::Replaced, replaced, out, taken, before, foundEmpty, whyMissing) == ObjectAccess::Done &&
            taken) {
          return tell();
        }
      }
    }
    if (!Reported(TakeOne(held, queue, out, taken, before, foundEmpty, whyMissing), "ReceiveQueueMessage",
                  whyMissing) ||
        !taken) {
      out.clear();
      return false;
    }
    return tell();
  } catch (const ipc::interprocess_exception& error) {
    out.clear();
    ReportInterprocessFailure("ReceiveQueueMessage", MessageQueueName(), error.what());
    return false;
  }
}
