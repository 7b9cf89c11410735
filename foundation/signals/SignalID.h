#pragma once
// The number of one kind of signal. Every construction draws the next number from one
// process-wide counter, so each signal kind is a static SignalID made during start-up and no two
// kinds share a number. The first number is 1; 0 is never handed out and stands for no signal.

#include <cstdint>

namespace cb {

class SignalID {
 public:
  SignalID();

  std::uint64_t GetNumber() const { return number_; }

  bool operator==(const SignalID& other) const { return number_ == other.number_; }
  bool operator!=(const SignalID& other) const { return number_ != other.number_; }
  bool operator<(const SignalID& other) const { return number_ < other.number_; }

 private:
  std::uint64_t number_;
};

}  // namespace cb
