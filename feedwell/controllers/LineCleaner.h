#pragma once
// One line of G-code cleaned as the machine gets it, read in parts: comments, "( ... )" and ";" to
// the end of the line, are removed, white space at both ends is dropped and a run of spaces made
// one (tabs stay), and a line of the program delimiter "%" alone leaves nothing. A line of a job
// may be as long as its file, and a comment takes no room, so a line is read a block at a time
// and only what it sends is kept. What a firmware refuses (FirmwareTextRules) refuses the line,
// and leaves nothing of it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "feedwell/controllers/JobRefusal.h"
#include "feedwell/controllers/RealtimeCommands.h"

// What a machine's firmware makes of the bytes it is sent.
struct FirmwareTextRules {
  // The bytes it takes out of the stream as commands wherever they stand.
  const RealtimeCommands& Realtime;
  // The longest line it takes, counted as Grbl counts its line buffer: without spaces, comments
  // and the block delete "/", which it drops unread; 0 for no limit.
  size_t LineLimit = 0;

  // Where the firmware states no limit, Feedwell's own: a job's line is gathered whole before it
  // goes out.
  static constexpr size_t kLongestLine = 64 * 1024;
  size_t Limit() const { return LineLimit > 0 ? LineLimit : kLongestLine; }
};

class LineCleaner {
 public:
  explicit LineCleaner(FirmwareTextRules rules);

  // Whether the firmware refuses the byte outside a comment (spaces, tabs, comments and line
  // ends aside), and why, as a refusal's reason.
  static bool Refuses(const FirmwareTextRules& rules, unsigned char byte) {
    return byte >= 0x80 || rules.Realtime.Takes(byte) || byte < 0x20 || byte == 0x7F;
  }
  static std::string RefusedByte(const FirmwareTextRules& rules, unsigned char byte);
  static std::string NestedComment();
  static std::string TooLong(size_t kept, size_t limit);

  // A new line, whose cleaned text goes at the end of out.
  void Begin(std::string& out);
  // The next part of the line, which holds no line break. A refusal leaves out as it was before
  // the line; its Line is left for the caller.
  std::optional<JobRefusal> Add(std::string_view part);
  // The line is complete: its end trimmed, or its text dropped (a line of comments only, the
  // program delimiter), or the line refused for its length.
  std::optional<JobRefusal> End();

 private:
  std::optional<JobRefusal> Refuse(std::string reason);

  FirmwareTextRules rules_;
  std::string* out_ = nullptr;
  size_t start_ = 0;
  size_t kept_ = 0;
  bool inComment_ = false;
  // After ";": the rest of the line is a comment.
  bool inTail_ = false;
};
