// Streaming at full speed must cost no allocation per line. This program counts every allocation
// it makes (its own operator new), so a test can tell that a stretch of streaming made none.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "feedwell/controllers/Grbl0Streamer.h"

namespace {

std::atomic<long> allocations{0};

}  // namespace

void* operator new(size_t size) {
  ++allocations;
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

// Not inlined: the compiler would otherwise see free() meet memory from new and warn.
[[gnu::noinline]] void operator delete(void* memory) noexcept { std::free(memory); }

[[gnu::noinline]] void operator delete(void* memory, size_t) noexcept { std::free(memory); }

namespace {

Answer AnswerOf(const std::string& reply) { return reply == "ok" ? Answer::Accepted : Answer::None; }

// A connector that allocates nothing once its buffers have room: it keeps what is written and
// hands over what the test delivers.
class QuietConnector : public IAsioConnector {
 public:
  QuietConnector() {
    written_.reserve(1 << 20);
    incoming_.reserve(1 << 10);
  }

  void Write(const std::string& bytes) override {
    written_ += bytes;
    for (char c : bytes) lines_ += c == '\n';
  }
  bool Read(std::string& out) override {
    out.clear();
    if (incoming_.empty()) return false;
    out.swap(incoming_);
    return true;
  }
  void SetReadNotifier(std::function<void()> notifier) override { notifier_ = std::move(notifier); }

  void Deliver(const std::string& bytes) {
    incoming_ += bytes;
    if (notifier_) notifier_();
  }
  size_t Lines() const { return lines_; }
  const std::string& Written() const { return written_; }

 private:
  std::string written_;
  size_t lines_ = 0;
  std::string incoming_;
  std::function<void()> notifier_;
};

// Streams the lines as a controller does: pushes what the ring takes and sends, answers every
// line written with "ok", and takes the replies.
void Stream(Grbl0Streamer& streamer, QuietConnector& machine, const std::vector<std::string>& lines,
            StreamerReply& reply) {
  const std::string ok = "ok\r\n";
  size_t pushed = 0;
  size_t answered = 0;
  size_t taken = 0;
  const size_t before = machine.Lines();
  while (taken < lines.size()) {
    while (pushed < lines.size() && streamer.PushLine(lines[pushed], 1, 0, 0)) ++pushed;
    streamer.Send();
    for (; answered < machine.Lines() - before; ++answered) {
      machine.Deliver(ok);
      while (streamer.PopResponse(reply)) ++taken;
    }
  }
}

TEST(StreamerAllocations, SteadyStreamingAllocatesNothing) {
  QuietConnector machine;
  Grbl0Streamer streamer(&machine, RealtimeCommands::Grbl1(), AnswerOf);
  streamer.Start();
  // Lines as a job has them: longer than a string holds without a buffer of its own.
  std::vector<std::string> lines;
  for (int i = 0; i < 2000; ++i) lines.push_back("G1 X" + std::to_string(100 + i % 900) + ".456 Y78.901 Z-1.000 F1200\n");
  StreamerReply reply;
  // Every slot of every ring has held a line once, so each keeps a buffer that fits one.
  for (int round = 0; round < 4; ++round) Stream(streamer, machine, lines, reply);

  const long before = allocations.load();
  Stream(streamer, machine, lines, reply);
  EXPECT_EQ(allocations.load() - before, 0) << "allocations while streaming " << lines.size() << " lines";
  EXPECT_EQ(machine.Lines(), 5 * lines.size());
  streamer.Stop();
}

}  // namespace
