#pragma once
// Texts fitted to the room they are given, so that no text makes a control or a box grow: a text
// that is too wide is wrapped at its spaces (a word wider than a line is broken where it must be),
// and what still does not fit is cut with "…": the end of a message, the middle of a name, whose
// start and end (where a file's extension is) say most. Widths come from a measure, so the same
// rules serve pixels in a control or a box and characters in a tooltip or a title.

#include <cstddef>
#include <functional>
#include <string>

using TextWidth = std::function<int(const std::wstring&)>;

struct FittedText {
  std::wstring text;
  bool cut = false;  // part of the text is left out
  int lines = 1;     // the lines it takes
};

// Every character one unit wide.
int CountCharacters(const std::wstring& text);

// How the lines of a wrapped text are joined. Lines: each ends with a line break, for a label that
// shows its text as it is. Soft: only the text's own line breaks stay, and a word broken inside is
// given a zero-width space, for a box that wraps its text itself and at no narrower a width: it
// makes no more lines of it.
enum class Breaks { Lines, Soft };

// Wrapped into at most lines lines of at most width each, the text's own line breaks kept; the
// last line ends with "…" where the rest does not fit.
FittedText FitLines(const std::wstring& text, int width, int lines, const TextWidth& measure,
                    Breaks breaks = Breaks::Lines);

// On one line of at most width, its line breaks and tabs made spaces, cut in its middle.
FittedText FitName(const std::wstring& text, int width, const TextWidth& measure);

// A text longer than this is cut before it is measured: no room shows as much, and measuring a
// text of megabytes a character at a time would hold the window.
constexpr std::size_t kLongestFittedText = 4096;
