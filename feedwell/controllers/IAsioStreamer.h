#pragma once
// The flow-controlled line streamer between a serial controller (GUI thread) and its connector:
// lines go out only while the machine's receive buffer can take them, replies come back as lines.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

// A line for the machine. The tag is the controller's own; it comes back with the reply that
// acknowledges the line.
struct StreamerLine {
  std::string Text;
  int Tag = 0;
};

struct StreamerReply {
  std::string Text;
  // The oldest line in flight when the reply arrived: the line the machine was answering (a
  // machine of this kind answers its lines in order).
  std::optional<StreamerLine> Line;
  // The reply completed that line, which is no longer in flight.
  bool Acknowledges = false;
};

// Tells whether a reply line acknowledges (frees) the oldest line in flight. Each controller kind
// supplies its own.
using AcknowledgementRule = std::function<bool(const std::string& reply)>;

// The lines written to the connector, per ring, in the order they were pushed.
struct WrittenLines {
  // Lines of PushLine (an empty one counts: there was nothing to write).
  size_t Lines = 0;
  // Counted lines of PushPriorityLine. A real-time byte pushed there is written as soon as the
  // worker takes it, ahead of counted lines pushed before it, and is not counted here.
  size_t PriorityLines = 0;
};

class IAsioStreamer {
 public:
  virtual ~IAsioStreamer() = default;

  // Starts the worker (restarting a running one). Lines already pushed are kept.
  virtual bool Start() = 0;
  // Stops the worker and forgets everything: rings, lines in flight, undelivered replies.
  virtual bool Stop() = 0;
  // Each false when its ring is full; the caller keeps the line and tries again later.
  virtual bool PushLine(const StreamerLine& line) = 0;
  // Sent before the lines of PushLine. A single real-time byte here goes out at once, even while
  // a counted line waits for room.
  virtual bool PushPriorityLine(const std::string& line) = 0;
  // Straight to the connector on the calling thread: no ring, not counted.
  virtual void WriteRealtime(const std::string& bytes) = 0;
  // The oldest reply; false when none waits.
  virtual bool PopResponse(StreamerReply& out) = 0;
  // The lines written since the last call; Start, Stop and Flush forget the lines not yet taken.
  // A reply popped before the call answers a line that the call counts (or counted before).
  virtual WrittenLines TakeWrittenLines() = 0;
  // For a machine whose receive buffer is being discarded (reset, emergency stop): drops the
  // lines not yet sent and forgets the lines in flight, so later lines are not held back by
  // answers that will never come. Blocks until the worker has done it; returns at once when no
  // worker runs.
  virtual void Flush() = 0;
};
