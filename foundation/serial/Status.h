#pragma once
// The result of a serialisation step: a 32-bit code, 0 for success.

#include <cstdint>

namespace serial {

class Status {
 public:
  enum Code : uint32_t {
    kOk = 0,
    kHeaderNotWritten = 1,
    kHeaderMissing = 2,
    kNewerVersion = 3,
    kWriteFailed = 4,
    kReadFailed = 5,
  };

  Status(uint32_t code = kOk) : code_(code) {}  // NOLINT: a code converts to a status

  void Assign(const Status& other) { code_ = other.code_; }
  bool IsError() const { return code_ != kOk; }
  uint32_t GetCode() const { return code_; }

  static Status Ok() { return Status(kOk); }

  friend bool operator==(const Status& a, const Status& b) { return a.code_ == b.code_; }
  friend bool operator!=(const Status& a, const Status& b) { return a.code_ != b.code_; }

 private:
  uint32_t code_;
};

}  // namespace serial
