#pragma once
// A job's text cut into its lines and each line cleaned as the machine gets it (LineCleaner,
// without any firmware's rules), in parts of any size: the one reading of a job's lines. The lines
// that go out (JobReader) and the lines judged before a job from the network is taken
// (SettingsWrites) are both read here, so that what is judged is what goes out, byte for byte,
// however long the line and whatever stands in front of it.
//
// A leading UTF-8 byte-order mark is no part of the text. Lines end at a line feed, a carriage
// return and line feed, or a lone carriage return, wherever the parts are cut.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "feedwell/controllers/JobRefusal.h"
#include "feedwell/controllers/LineCleaner.h"

class LineCutter {
 public:
  LineCutter();
  // The cleaner writes into the cutter's own text.
  LineCutter(const LineCutter&) = delete;
  LineCutter& operator=(const LineCutter&) = delete;

  // Reads the next part of the text, up to the end of a line or the part's end; returns the bytes
  // read. When a line ended there (Ended), its text and number are read before the next call.
  size_t Cut(std::string_view part);
  // The text ends: the line it cut short, if any, ends (true), as if a line feed followed.
  bool Finish();

  // The last call ended a line.
  bool Ended() const { return ended_; }
  // The line's number in the text, from 1.
  int Number() const { return number_; }
  // The line as it goes out: without comments, white space at its ends, runs of spaces, or a
  // lone program delimiter "%"; empty when nothing of it goes out.
  const std::string& Text() const { return text_; }
  // It held something other than white space (a comment counts).
  bool Holds() const { return holds_; }
  // Why the line cannot go out (its Line set), or nothing: then its text is empty.
  const std::optional<JobRefusal>& Refusal() const { return refusal_; }

 private:
  // The next line begins once the one that ended has been read.
  void BeginIfEnded();
  void Add(std::string_view part);
  void End();

  LineCleaner cleaner_;
  std::string text_;
  std::optional<JobRefusal> refusal_;
  int number_ = 1;
  bool ended_ = false;
  // A byte of the line was read.
  bool begun_ = false;
  bool holds_ = false;
  // The bytes of the byte-order mark matched at the text's start so far; done once it cannot be.
  size_t markMatched_ = 0;
  bool markDone_ = false;
  // The line ended at a carriage return: a line feed that comes next is part of its end.
  bool afterReturn_ = false;
};
