#pragma once
// The flow-controlled line streamer between a serial controller (GUI thread) and its connector:
// lines go out only while the machine's receive buffer can take them, replies come back as lines.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "feedwell/controllers/LineRestart.h"

// A line for the machine. The numbers are the controller's own; they come back with the reply
// that acknowledges the line. A line whose Tag is not 0 belongs to a job: once the machine has
// refused one job line, no later job line goes out until the controller releases that refusal. Of
// a job's lines, those numbered from 1 are the job's own; the others the controller's.
struct StreamerLine {
  std::string Text;
  int Tag = 0;
  int Number = 0;
  int Count = 0;
};

// What a reply says of the oldest line in flight, or of the machine.
enum class Answer {
  None,      // nothing: the line is still in flight
  Accepted,  // done ("ok")
  Refused,   // done, with an error
  // No answer: the machine started afresh (its greeting), so the lines in flight are lost.
  Greeting,
  // No answer: the machine reports its state, so it runs on as it was.
  Report,
};

struct StreamerReply {
  std::string Text;
  // The oldest line in flight when the reply arrived: the line the machine was answering (a
  // machine of this kind answers its lines in order).
  std::optional<StreamerLine> Line;
  // The reply completed that line, which is no longer in flight.
  bool Acknowledges = false;
  // It completed it with an error. For a job line, the refusal's number, which Release takes.
  bool Refused = false;
  int Refusal = 0;
  // The machine greeted: it started afresh and forgot what it had. The lines in flight were
  // forgotten, and no job line goes out until the controller releases Refusal.
  bool Greeting = false;
  // The record of a line that may restart the machine (RestartRule): with the answer that accepted
  // it, as what the machine does next is awaited (nothing goes out meanwhile: a report, asked for,
  // ends the wait); with the greeting that followed that answer, the restart the line brought
  // about (never after a line that only entered check mode: such a greeting is the machine's own).
  std::optional<LineRestart> Restart;
  // For a refused job line: the job's own lines written after it, which the machine holds.
  int LaterLines = 0;
  // When it was read from the connector.
  std::chrono::steady_clock::time_point Received;
};

// The lines written to the connector, per ring, in the order they were pushed.
struct WrittenLines {
  // Lines of PushLine (an empty one counts: there was nothing to write). The lines of a dropped job
  // that were never written are not counted.
  size_t Lines = 0;
  // Counted lines of PushPriorityLine. A real-time byte pushed there goes out at the next pass,
  // ahead of counted lines pushed before it, and is not counted here.
  size_t PriorityLines = 0;
};

// Tells what a reply line says of the oldest line in flight. Each controller kind supplies its
// own.
using AnswerRule = std::function<Answer(const std::string& reply)>;
// What the streamer must know of the lines that may make the machine start afresh, read as its
// firmware reads them; none for a machine that no line restarts. As such a line goes out, the
// streamer records it with the machine's check mode then (LineRestart), and its reading tells
// what follows: the line goes out alone, and nothing follows it until the machine has refused it,
// or accepted it and shown what it did (a greeting, the restart, or a report after the answer),
// and the check mode it is in then.
struct RestartRule {
  // The system command the line is.
  std::function<GrblSystemCommand::Kind(std::string_view line)> KindOf;
  // The status report says that the machine is in check mode.
  std::function<bool(const std::string& report)> ReportsCheckMode;

  explicit operator bool() const { return KindOf && ReportsCheckMode; }
};

class IAsioStreamer {
 public:
  virtual ~IAsioStreamer() = default;

  // Starts streaming (restarting a running streamer). Lines already pushed are kept.
  virtual bool Start() = 0;
  // Stops streaming and forgets everything: rings, lines in flight, undelivered replies.
  virtual bool Stop() = 0;
  // Each false when its ring is full; the caller keeps the line and tries again later. A pushed
  // line (the text and StreamerLine's numbers) goes out at the next Send, or when a reply makes
  // room for it.
  virtual bool PushLine(std::string_view text, int tag, int number, int count) = 0;
  // Sent before the lines of PushLine. A single real-time byte here goes out at the next Send, even
  // while a counted line waits for room.
  virtual bool PushPriorityLine(const std::string& line) = 0;
  // Writes, on the calling thread, what the machine has room for of the lines pushed so far, and
  // hands over the replies that have come. After that, replies drive the streaming.
  virtual void Send() = 0;
  // Straight to the connector on the calling thread: no ring, not counted.
  virtual void WriteRealtime(const std::string& bytes) = 0;
  // The oldest reply; false when none waits. Replies wait in a bounded store: when the machine
  // sends faster than the controller takes them, the oldest that answer no line are dropped.
  virtual bool PopResponse(StreamerReply& out) = 0;
  // How many replies were dropped since the last call.
  virtual size_t TakeDroppedReplies() = 0;
  // The lines written and not yet answered; a snapshot.
  virtual size_t LinesInFlight() const = 0;
  // Job lines go out again once every refusal up to this number (a refused job line's, or a
  // greeting's) is released.
  virtual void Release(int refusal) = 0;
  // The lines written since the last call; Start, Stop and Flush forget the lines not yet taken.
  // A reply popped before the call answers a line that the call counts (or counted before).
  virtual WrittenLines TakeWrittenLines() = 0;
  // The lines of the job with this tag that have not gone out are dropped, and so stay those of
  // every job dropped before it (a later job has a higher tag). Returns the lines
  // written until then, as TakeWrittenLines does: no line of the job is written after them.
  virtual WrittenLines DropJob(int tag) = 0;
  // For a machine whose receive buffer is being discarded (reset, emergency stop): drops the
  // lines not yet sent and forgets the lines in flight, so later lines are not held back by
  // answers that will never come.
  virtual void Flush() = 0;
};
