#pragma once
// A fixed-capacity ring between one producer and one consumer whose slots live as long as the ring:
// an element is filled and read in place, and what it owns (a string's buffer) stays in its slot
// for the next round, so a ring of strings in steady use allocates nothing. The producer fills
// the back slot and pushes it; the consumer reads the front slot and pops it. Either role may pass
// from thread to thread when a lock orders the hand-over.

#include <atomic>
#include <cstddef>
#include <vector>

template <typename T>
class SlotRing {
 public:
  explicit SlotRing(size_t capacity) : slots_(capacity + 1) {}

  SlotRing(const SlotRing&) = delete;
  SlotRing& operator=(const SlotRing&) = delete;

  size_t Capacity() const { return slots_.size() - 1; }

  // Producer: the slot to fill next, holding whatever it held before; null when the ring is full.
  T* Back() {
    const size_t back = back_.load(std::memory_order_relaxed);
    if (Next(back) == front_.load(std::memory_order_acquire)) return nullptr;
    return &slots_[back];
  }
  // Producer: hands the filled back slot to the consumer.
  void Push() { back_.store(Next(back_.load(std::memory_order_relaxed)), std::memory_order_release); }

  // Consumer: the oldest element; null when the ring is empty.
  T* Front() {
    const size_t front = front_.load(std::memory_order_relaxed);
    if (front == back_.load(std::memory_order_acquire)) return nullptr;
    return &slots_[front];
  }
  // Consumer: the element this many places behind the front (0: the front); below Size().
  const T& At(size_t index) const {
    const size_t slot = front_.load(std::memory_order_relaxed) + index;
    return slots_[slot < slots_.size() ? slot : slot - slots_.size()];
  }
  // Consumer: gives the front slot back to the producer, contents and all.
  void Pop() { front_.store(Next(front_.load(std::memory_order_relaxed)), std::memory_order_release); }
  // Consumer: pops every element.
  void Clear() { front_.store(back_.load(std::memory_order_acquire), std::memory_order_release); }

  // Exact for the consumer; a snapshot for anyone else.
  size_t Size() const {
    const size_t front = front_.load(std::memory_order_acquire);
    const size_t back = back_.load(std::memory_order_acquire);
    return back >= front ? back - front : back + slots_.size() - front;
  }
  bool Empty() const { return Size() == 0; }

 private:
  size_t Next(size_t index) const { return index + 1 == slots_.size() ? 0 : index + 1; }

  std::vector<T> slots_;
  // Apart, so that the producer and the consumer do not share a cache line.
  alignas(64) std::atomic<size_t> front_{0};
  alignas(64) std::atomic<size_t> back_{0};
};
