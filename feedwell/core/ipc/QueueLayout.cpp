#include "feedwell/core/ipc/QueueLayout.h"

namespace {

std::size_t RoundedUp(std::size_t size, std::size_t to) { return (size + to - 1) / to * to; }

}  // namespace

QueueLayout::QueueLayout(std::size_t maxMessageSize, std::size_t maxMessages)
    : MaxMessageSize(maxMessageSize),
      MaxMessages(maxMessages),
      Index(kHeaderOffset + RoundedUp(sizeof(Header), alignof(MessagePointer))),
      Slots(Index + RoundedUp(maxMessages * sizeof(MessagePointer), alignof(MessageHeader))),
      Stride(RoundedUp(maxMessageSize, alignof(MessageHeader)) + sizeof(MessageHeader)),
      Size(Slots + maxMessages * Stride) {}
