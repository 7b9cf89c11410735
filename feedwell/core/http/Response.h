#pragma once
// The answer a handler writes: the whole HTTP answer text (status line, header fields, empty line,
// body) inserted as into any output stream. Nothing goes out before Flush or the handler's end.

#include <ostream>
#include <sstream>
#include <string>

namespace WebServerBase {

// Where the engine sends an answer's bytes; Write returns once they have gone out and throws a
// std::runtime_error when the write failed.
class ResponseSink {
 public:
  virtual ~ResponseSink() = default;
  virtual void Write(const std::string& data) = 0;
};

class Response : public std::ostream {
 public:
  explicit Response(ResponseSink& sink);

  Response(const Response&) = delete;
  Response& operator=(const Response&) = delete;

  // Sends everything written so far and waits until it has gone out, so that a handler can send a
  // large answer in blocks. A failed write throws.
  void Flush();

  // For the engine: the part of the answer not flushed yet, and whether anything was flushed.
  std::string TakeUnsent();
  bool HasSent() const { return sent_; }

 private:
  std::stringbuf buffer_;
  ResponseSink& sink_;
  bool sent_ = false;
};

}  // namespace WebServerBase
