#pragma once
// The words of the interprocess library's emulated locks and conditions (its generic emulation,
// the same in every peer), as Feedwell's raw steps read and write them in a mapping. The library
// keeps them private: LibraryLayoutCheck holds it to what is written here, at build (its members'
// types) and at start (their places, and the values that its own operations leave in them), so
// that a library that keeps them otherwise is found before a step takes a lock its own way.

#include <cstddef>
#include <cstdint>

namespace LockWords {

// A spin lock is one 32-bit word.
constexpr std::uint32_t kFree = 0;
constexpr std::uint32_t kTaken = 1;

// A condition is three words: its entry lock, its command and its number of waiters.
constexpr int kEntryWord = 0;
constexpr int kCommandWord = 1;
constexpr int kWaitersWord = 2;
constexpr std::size_t kConditionSize = 3 * sizeof(std::uint32_t);
// The commands: none under way (the library's SLEEP), wake one, wake all.
constexpr std::uint32_t kNoCommand = 0;
constexpr std::uint32_t kNotifyOne = 1;
constexpr std::uint32_t kNotifyAll = 2;

// The upgradable lock: a control word, its inner spin lock, then two conditions (gates).
constexpr std::size_t kControlOffset = 0;
constexpr std::size_t kInnerLockOffset = 4;
constexpr std::size_t kFirstGateOffset = 8;
constexpr std::size_t kSecondGateOffset = kFirstGateOffset + kConditionSize;
constexpr std::size_t kUpgradableSize = kSecondGateOffset + kConditionSize;
// The control word: bit 0, an exclusive holder exists; bit 1, an upgradable one; bits 2-31, the
// number of shared holders (the upgradable one among them).
constexpr std::uint32_t kExclusive = 1;
constexpr std::uint32_t kUpgradable = 2;
constexpr unsigned kSharedShift = 2;
constexpr std::uint32_t kMaxShared = ~std::uint32_t{0} >> kSharedShift;

}  // namespace LockWords
