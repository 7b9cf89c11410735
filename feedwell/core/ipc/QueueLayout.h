#pragma once
// Where the interprocess library puts the parts of a message queue in the queue's segment: the
// word that says the segment is finished, the queue's header, the index (one pointer to a message
// slot for each message), then the slots, each a message header followed by room for the longest
// message. Peers that use the library build and read queues by this layout; so Feedwell reads no
// part of a queue but where this arithmetic, the library's own, puts it.

#include <cstddef>
#include <cstdint>

#include <boost/interprocess/ipc/message_queue.hpp>

struct QueueLayout {
  using Header = boost::interprocess::ipcdetail::mq_hdr_t<boost::interprocess::offset_ptr<void>>;
  using MessageHeader = boost::interprocess::ipcdetail::msg_hdr_t<boost::interprocess::offset_ptr<void>>;
  using MessagePointer = boost::interprocess::offset_ptr<MessageHeader>;

  // The first word of the queue's segment once its maker has finished it (the library's own value):
  // the library waits for ever on a segment without it.
  static constexpr std::uint32_t kFinishedSegment = 2;

  // Where the header begins, after the word that says the segment is finished.
  static constexpr std::size_t kHeaderOffset =
      boost::interprocess::ipcdetail::managed_open_or_create_impl<boost::interprocess::shared_memory_object, 0, true,
                                                                  false>::ManagedOpenOrCreateUserOffset;

  // For a queue of maxMessages messages of up to maxMessageSize bytes; the caller makes sure that
  // the sizes fit the segment, so that no product overflows.
  QueueLayout(std::size_t maxMessageSize, std::size_t maxMessages);

  std::size_t SlotOffset(std::size_t slot) const { return Slots + slot * Stride; }

  // Where in the circular index the library puts a message of the lowest priority (before the
  // oldest one), and where it takes the oldest from; first: the index's first position in use.
  std::size_t NextSendPosition(std::size_t first) const { return (first == 0 ? MaxMessages : first) - 1; }
  std::size_t OldestPosition(std::size_t first, std::size_t waiting) const {
    return (first + waiting - 1) % MaxMessages;
  }

  std::size_t MaxMessageSize;
  std::size_t MaxMessages;
  // Offsets from the segment's start.
  std::size_t Index;
  std::size_t Slots;
  // From one slot to the next: a message header and the longest message, rounded up.
  std::size_t Stride;
  // Of the whole segment.
  std::size_t Size;
};
