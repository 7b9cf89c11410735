/*
 * Each firmware's table is a static built on first use and handed out by reference, with one
 * meaning for each of the 256 byte values. Takes, MeaningOf and IsCommand look a byte up directly,
 * while Command searches the other way, from a meaning to its byte.
 */
#include "feedwell/controllers/RealtimeCommands.h"

RealtimeCommands::RealtimeCommands(std::initializer_list<Entry> entries, bool extendedBytes) {
  if (extendedBytes) {
    for (size_t byte = 0x80; byte < meanings_.size(); ++byte) meanings_[byte] = Meaning::Other;
  }
  // The entries are written after the fill above, so they override it: in Grbl 1.1's table 0x90
  // ends as FeedOverride, while 0x91 stays Other.
  for (const Entry& entry : entries) meanings_[entry.Byte] = entry.What;
}

const RealtimeCommands& RealtimeCommands::Grbl0() {
  static const RealtimeCommands table({{'?', Meaning::StatusQuery},
                                       {'!', Meaning::FeedHold},
                                       {'~', Meaning::CycleStart},
                                       {0x18, Meaning::Reset},
                                       {'@', Meaning::Other}},
                                      false);
  return table;
}

const RealtimeCommands& RealtimeCommands::Grbl1() {
  static const RealtimeCommands table({{'?', Meaning::StatusQuery},
                                       {'!', Meaning::FeedHold},
                                       {'~', Meaning::CycleStart},
                                       {0x18, Meaning::Reset},
                                       {0x90, Meaning::FeedOverride},
                                       {0x99, Meaning::SpindleOverride}},
                                      true);
  return table;
}

const RealtimeCommands& RealtimeCommands::Smoothie() {
  static const RealtimeCommands table(
      {{'?', Meaning::StatusQuery}, {'!', Meaning::FeedHold}, {'~', Meaning::CycleStart}, {0x18, Meaning::Reset}},
      false);
  return table;
}

const RealtimeCommands& RealtimeCommands::TinyG() {
  static const RealtimeCommands table(
      {{'!', Meaning::FeedHold}, {'~', Meaning::CycleStart}, {'%', Meaning::QueueFlush}, {0x18, Meaning::Reset}},
      false);
  return table;
}

const RealtimeCommands& RealtimeCommands::None() {
  static const RealtimeCommands table({}, false);
  return table;
}

bool RealtimeCommands::IsCommand(std::string_view line) const { return MeaningOf(line) != Meaning::None; }

RealtimeCommands::Meaning RealtimeCommands::MeaningOf(std::string_view line) const {
  // The cast matters where char is signed: 0x90 would otherwise be a negative index.
  return line.size() == 1 ? meanings_[static_cast<unsigned char>(line[0])] : Meaning::None;
}

std::string RealtimeCommands::Command(Meaning meaning) const {
  for (size_t byte = 0; byte < meanings_.size(); ++byte) {
    // The lowest byte wins where several share a meaning: Other gives 0x80 for Grbl 1.1. None is
    // turned away, since it marks the bytes that are not taken.
    if (meaning != Meaning::None && meanings_[byte] == meaning) return std::string(1, static_cast<char>(byte));
  }
  return {};
}
