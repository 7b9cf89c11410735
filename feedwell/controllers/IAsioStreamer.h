#pragma once
// The flow-controlled line streamer between a serial controller (GUI thread) and its connector:
// lines go out only while the machine's receive buffer can take them, replies come back as lines.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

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

class IAsioStreamer {
 public:
  virtual ~IAsioStreamer() = default;

  // Starts streaming (restarting a running streamer). Lines already pushed are kept.
  virtual bool Start() = 0;
  // Stops streaming and forgets everything: rings, lines in flight, undelivered replies.
  virtual bool Stop() = 0;
  // Each false when its ring is full; the caller keeps the line and tries again later. A pushed
  // line goes out at the next Send, or when a reply makes room for it.
  virtual bool PushLine(std::string_view text, int tag) = 0;
  // Sent before the lines of PushLine. A single real-time byte here goes out at the next Send, even
  // while a counted line waits for room.
  virtual bool PushPriorityLine(const std::string& line) = 0;
  // Writes, on the calling thread, what the machine has room for of the lines pushed so far, and
  // hands over the replies that have come. After that, replies drive the streaming.
  virtual void Send() = 0;
  // Straight to the connector on the calling thread: no ring, not counted.
  virtual void WriteRealtime(const std::string& bytes) = 0;
  // The oldest reply; false when none waits.
  virtual bool PopResponse(StreamerReply& out) = 0;
  // For a machine whose receive buffer is being discarded (reset, emergency stop): drops the
  // lines not yet sent and forgets the lines in flight, so later lines are not held back by
  // answers that will never come.
  virtual void Flush() = 0;
};
