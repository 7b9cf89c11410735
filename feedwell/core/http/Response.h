#pragma once
// The answer a handler writes: the whole HTTP answer text (status line, header fields, empty line,
// body) inserted as into any output stream. Nothing goes out while the handler runs; the engine
// sends what it wrote once it has returned. A large answer goes out in parts: the handler flushes
// what it has written together with the step that writes the next part, and the engine runs that
// step once the flushed part has gone out. So a client that reads slowly holds no thread, and no
// more than one part is held in memory at a time. An answer that another thread decides (the
// application core, at its tick) is awaited in the same way: the handler hands that thread a
// completion and returns, and the engine runs the step the completion brings once it comes; so a
// handler never waits for another thread on a thread of the server.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

namespace WebServerBase {

class Response : public std::ostream {
 public:
  using NextPart = std::function<void(Response&)>;
  // How a completion's step reaches the connection: the engine's, for each answer.
  using Delivery = std::function<void(NextPart)>;

  // The end of an awaited answer, for the thread that decides it.
  class Completion {
   public:
    // From any thread: write, which writes the answer (or the part of it that follows), runs on
    // the connection's thread. Only the first call counts; a call for a connection that has ended,
    // or whose time for the answer is up, does nothing.
    void Answer(NextPart write) const;

   private:
    friend class Response;
    struct Shared {
      std::atomic<bool> Answered{false};
      Delivery Deliver;
    };
    std::shared_ptr<Shared> shared_;
  };

  Response();

  Response(const Response&) = delete;
  Response& operator=(const Response&) = delete;

  // Sends everything written so far; once it has gone out, the engine calls next with this
  // response (on the connection's strand, within the answer's time limit) to go on. The answer
  // is complete when the handler, or the last step, returns without flushing. A step that throws
  // ends the answer and closes the connection.
  void Flush(NextPart next);

  // The handler (or a step) returns with the answer still to come: the connection waits, holding
  // no thread, for the returned completion's Answer, and runs its step then. When none has come
  // within bound, atBound runs once on the connection's thread, where it may make one come (through
  // the same completion); the answer's own time limit holds all the same. A step awaits or
  // flushes, never both.
  Completion Await(std::chrono::milliseconds bound, std::function<void()> atBound);

  // For the engine: the text not sent yet, and the step that goes on after it (empty when the
  // answer is complete), or the wait for a completion. Clear readies the response for the
  // connection's next answer, whose completions reach it through delivery.
  std::string TakeUnsent();
  NextPart TakeNextPart();
  struct Awaited {
    std::chrono::milliseconds Bound{};
    std::function<void()> AtBound;
  };
  std::optional<Awaited> TakeAwaited();
  void Clear(Delivery delivery);

 private:
  std::stringbuf buffer_;
  NextPart next_;
  Delivery delivery_;
  std::optional<Awaited> awaited_;
};

}  // namespace WebServerBase
