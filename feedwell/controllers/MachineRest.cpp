/*
 * Supplies the default answers about rest, and reads the dwell time from a G-code line.
 * AnswerDelay passes its line to DwellSeconds, which adds up the words that ReadWords hands to its
 * callback; a firmware with other dwell letters can call DwellSeconds with its own.
 */
#include "feedwell/controllers/MachineRest.h"

#include <cctype>
#include <charconv>
#include <system_error>

// P counts as seconds here, so "G4 P500 S2" gives 502.
double MachineRest::AnswerDelay(std::string_view line) const { return DwellSeconds(line, "PS"); }

double MachineRest::Deafness(std::string_view) const { return 0.0; }

std::string_view MachineRest::ClosingLine() const { return {}; }

bool MachineRest::ShowsJobEnd(MachineStateKind state) const { return IsAtRest(state); }

MachineRest::Turn MachineRest::TurnOf(std::string_view, Running) const { return {Wait::Nothing, Running::Moves}; }

bool MachineRest::PutsToSleep(std::string_view) const { return false; }

bool MachineRest::Asleep(MachineStateKind) const { return false; }

bool MachineRest::SurelyMoves(std::string_view) const { return false; }

bool MachineRest::ReadWords(std::string_view line, const std::function<void(char letter, double value)>& word) {
  // Word by word: a letter and its number, spaces between them as the firmware allows.
  size_t at = 0;
  const auto skipSpaces = [&] {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  };
  for (skipSpaces(); at < line.size() && std::isalpha(static_cast<unsigned char>(line[at])); skipSpaces()) {
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(line[at])));
    ++at;
    skipSpaces();
    double value = 0;
    const auto parsed = std::from_chars(line.data() + at, line.data() + line.size(), value);
    // The words before this one have already gone to the callback, so a caller must discard them
    // on false, as DwellSeconds does.
    if (parsed.ec != std::errc()) return false;
    at = static_cast<size_t>(parsed.ptr - line.data());
    word(letter, value);
  }
  return true;
}

double MachineRest::DwellSeconds(std::string_view line, std::string_view secondsWords) {
  bool dwell = false;
  double seconds = 0.0;
  const bool read = ReadWords(line, [&](char letter, double value) {
    // The flag is kept apart from the sum because G4 may follow its P or S: "P3 G4" gives 3 as
    // well.
    if (letter == 'G' && value == 4) dwell = true;
    if (secondsWords.find(letter) != std::string_view::npos && value > 0) seconds += value;
  });
  return read && dwell ? seconds : 0.0;
}
