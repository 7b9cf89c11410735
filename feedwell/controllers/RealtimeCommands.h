#pragma once
// The bytes a machine's firmware takes out of the stream as commands wherever they stand, inside
// a line or a comment too, with what those mean where this program sends them. One table for each
// firmware, and everything asks it: the streamer (such a byte alone is written at once and never
// counted), the job text rules (such a byte is refused in G-code), the controllers (their hold,
// resume, status query and reset) and the console (a lone typed character goes out as such a byte
// only when the table holds it).

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

class RealtimeCommands {
 public:
  // What a byte does, where this program needs to know; Other for the rest the firmware takes.
  enum class Meaning : unsigned char {
    None,
    Other,
    StatusQuery,
    FeedHold,
    CycleStart,
    Reset,
    QueueFlush,
    // The reset to 100 %; the four bytes after it step by +10, -10, +1 and -1 %.
    FeedOverride,
    SpindleOverride,
  };

  // Grbl 0.9: "?", "!", "~", the soft reset 0x18 and the safety door "@".
  static const RealtimeCommands& Grbl0();
  // Grbl 1.1: "?", "!", "~", 0x18, and every byte from 0x80 (its door, jog cancel, overrides and
  // toggles; it drops the others unread).
  static const RealtimeCommands& Grbl1();
  // Smoothie: "?", feed hold "!", resume "~" and the halt 0x18.
  static const RealtimeCommands& Smoothie();
  // TinyG: feed hold "!", cycle start "~", the queue flush "%" and the reset 0x18.
  static const RealtimeCommands& TinyG();
  // A machine that takes no byte out of its stream.
  static const RealtimeCommands& None();

  // True for a byte that the firmware acts on wherever it stands.
  bool Takes(unsigned char byte) const { return meanings_[byte] != Meaning::None; }
  // True for a line that is one such byte alone.
  bool IsCommand(std::string_view line) const;
  // What the line does as a real-time command; None when it is none.
  Meaning MeaningOf(std::string_view line) const;
  // The byte with that meaning as a text of one byte; empty when the firmware has none.
  std::string Command(Meaning meaning) const;

 private:
  struct Entry {
    unsigned char Byte;
    Meaning What;
  };
  // extendedBytes: every byte from 0x80 is taken too, as Other unless an entry says more.
  RealtimeCommands(std::initializer_list<Entry> entries, bool extendedBytes);

  std::array<Meaning, 256> meanings_{};
};
