#pragma once
// Views into Feedwell's two interprocess objects, for tests that leave their locks as a process
// that died inside them would, or write into them as another program could. The upgradable lock of
// the machine state is a control word, a spin lock, then two conditions (gates) of three words
// each: entry lock, command, number of waiters. The queue's header is the library's own type; its
// conditions have the same three words.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>
#include <boost/interprocess/sync/interprocess_condition.hpp>
#include <boost/interprocess/sync/interprocess_upgradable_mutex.hpp>

#include "feedwell/core/ipc/InterprocessNames.h"
#include "feedwell/core/ipc/QueueLayout.h"

class StateLockView {
 public:
  StateLockView()
      : memory_(boost::interprocess::open_only, MachineStateMemoryName().c_str(), boost::interprocess::read_write),
        region_(memory_, boost::interprocess::read_write) {}

  boost::interprocess::interprocess_upgradable_mutex& Lock() {
    return *static_cast<boost::interprocess::interprocess_upgradable_mutex*>(region_.get_address());
  }
  // The lock's eight words: 0 the control word, 1 the spin lock, then the first gate's three and
  // the second gate's.
  std::atomic<std::uint32_t>& Word(int index) {
    return reinterpret_cast<std::atomic<std::uint32_t>*>(region_.get_address())[index];
  }
  // The number of processes waiting at the first gate.
  std::uint32_t FirstGateWaiters() { return Word(4).load(); }
  std::size_t Size() const { return region_.get_size(); }
  void* Address() const { return region_.get_address(); }

 private:
  boost::interprocess::shared_memory_object memory_;
  boost::interprocess::mapped_region region_;
};

class QueueHeaderView {
 public:
  using Header = QueueLayout::Header;

  QueueHeaderView()
      : memory_(boost::interprocess::open_only, MessageQueueName().c_str(), boost::interprocess::read_write),
        region_(memory_, boost::interprocess::read_write) {}

  Header& Get() { return *reinterpret_cast<Header*>(Base() + QueueLayout::kHeaderOffset); }
  // A word of one of the header's conditions: 0 its entry lock, 1 its command, 2 its number of
  // waiters.
  static std::atomic<std::uint32_t>& Word(boost::interprocess::interprocess_condition& condition, int index) {
    return reinterpret_cast<std::atomic<std::uint32_t>*>(&condition)[index];
  }
  // The number of senders waiting for room.
  std::uint32_t SendWaiters() { return Word(Get().m_cond_send, 2).load(); }
  // The whole segment, as mapped.
  char* Base() { return static_cast<char*>(region_.get_address()); }
  std::size_t Size() const { return region_.get_size(); }

 private:
  boost::interprocess::shared_memory_object memory_;
  boost::interprocess::mapped_region region_;
};
