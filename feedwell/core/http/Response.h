#pragma once
// The answer a handler writes: the whole HTTP answer text (status line, header fields, empty line,
// body) inserted as into any output stream. Nothing goes out while the handler runs; the engine
// sends what it wrote once it has returned. A large answer goes out in parts: the handler flushes
// what it has written together with the step that writes the next part, and the engine runs that
// step once the flushed part has gone out. So a client that reads slowly holds no thread, and no
// more than one part is held in memory at a time.

#include <functional>
#include <ostream>
#include <sstream>
#include <string>

namespace WebServerBase {

class Response : public std::ostream {
 public:
  using NextPart = std::function<void(Response&)>;

  Response();

  Response(const Response&) = delete;
  Response& operator=(const Response&) = delete;

  // Sends everything written so far; once it has gone out, the engine calls next with this
  // response (on the connection's strand, within the answer's time limit) to go on. The answer
  // is complete when the handler, or the last step, returns without flushing. A step that throws
  // ends the answer and closes the connection.
  void Flush(NextPart next);

  // For the engine: the text not sent yet, and the step that goes on after it (empty when the
  // answer is complete). Clear readies the response for the connection's next answer.
  std::string TakeUnsent();
  NextPart TakeNextPart();
  void Clear();

 private:
  std::stringbuf buffer_;
  NextPart next_;
};

}  // namespace WebServerBase
