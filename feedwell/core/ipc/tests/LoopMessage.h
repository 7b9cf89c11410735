#pragma once
// The messages that the peer's library-send-loop sends: each one tells by itself whether it
// arrived whole, and whose it is.

#include <cstddef>
#include <cstring>
#include <string>

constexpr std::size_t kLoopBodyAtMost = std::size_t{4} << 20;

// The letters from which each message's bytes after its head are cut, from the k-th on.
inline const std::string& LoopLetters() {
  static const std::string letters = [] {
    std::string all(kLoopBodyAtMost + 26, 'a');
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<char>('a' + i % 26);
    return all;
  }();
  return letters;
}

// Message k of the sender id, with that many bytes after its head (kLoopBodyAtMost at most).
inline std::string LoopMessage(const std::string& id, long k, std::size_t bodyLength) {
  std::string message = "L" + id + "." + std::to_string(k) + "|" + std::to_string(bodyLength) + "|";
  message.append(LoopLetters(), static_cast<std::size_t>(k % 26), bodyLength);
  return message;
}

// Whether the message is one that LoopMessage makes, and then whose (id) and which (k).
inline bool WholeLoopMessage(const std::string& message, std::string& id, long& k) {
  const std::size_t dot = message.find('.');
  const std::size_t bar = message.find('|');
  const std::size_t second = bar == std::string::npos ? bar : message.find('|', bar + 1);
  if (message.empty() || message[0] != 'L' || dot == std::string::npos || second == std::string::npos || dot > bar) {
    return false;
  }
  try {
    id = message.substr(1, dot - 1);
    k = std::stol(message.substr(dot + 1, bar - dot - 1));
    const std::size_t length = std::stoul(message.substr(bar + 1, second - bar - 1));
    const std::string head = "L" + id + "." + std::to_string(k) + "|" + std::to_string(length) + "|";
    return k >= 0 && length <= kLoopBodyAtMost && message.size() == head.size() + length &&
           message.compare(0, head.size(), head) == 0 &&
           std::memcmp(message.data() + head.size(), LoopLetters().data() + k % 26, length) == 0;
  } catch (const std::exception&) {
    return false;
  }
}
