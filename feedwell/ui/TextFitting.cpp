#include "feedwell/ui/TextFitting.h"

#include <algorithm>
#include <vector>

#include "support/text/StringHelpers.h"

namespace {

const std::wstring kEllipsis = L"\u2026";

// The longest n in [0, size] for which fits(n) holds, fits being true up to some n and false
// after it; fits(0) is taken to hold.
std::size_t Longest(std::size_t size, const std::function<bool(std::size_t)>& fits) {
  std::size_t low = 0, high = size;
  while (low < high) {
    const std::size_t middle = low + (high - low + 1) / 2;
    if (fits(middle)) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return low;
}

// The text's start that ends with "…" and fits the width (the "…" alone when nothing more does).
std::wstring CutEnd(const std::wstring& text, int width, const TextWidth& measure) {
  std::size_t keep = Longest(text.size(), [&](std::size_t n) { return measure(text.substr(0, n) + kEllipsis) <= width; });
  while (keep > 0 && text[keep - 1] == L' ') --keep;
  return text.substr(0, keep) + kEllipsis;
}

// A wrapped line, and what ends it where the text goes on.
struct Line {
  std::wstring text;
  wchar_t end;  // L' ' at a space, kWordBreak inside a word, L'\n' at the text's own break
};

const wchar_t kWordBreak = L'\u200B';

// One paragraph's lines, greedily filled; a word wider than a line fills lines of its own.
void WrapParagraph(const std::wstring& paragraph, int width, const TextWidth& measure, std::vector<Line>& lines) {
  std::wstring line;
  for (std::wstring word : SplitString(paragraph, L" ")) {
    if (word.empty()) continue;
    const std::wstring joined = line.empty() ? word : line + L' ' + word;
    if (measure(joined) <= width) {
      line = joined;
      continue;
    }
    if (!line.empty()) lines.push_back({line, L' '});
    while (word.size() > 1 && measure(word) > width) {
      const std::size_t fit =
          std::max<std::size_t>(1, Longest(word.size(), [&](std::size_t n) { return measure(word.substr(0, n)) <= width; }));
      lines.push_back({word.substr(0, fit), kWordBreak});
      word.erase(0, fit);
    }
    line = word;
  }
  lines.push_back({line, L'\n'});
}

}  // namespace

int CountCharacters(const std::wstring& text) { return static_cast<int>(text.size()); }

FittedText FitLines(const std::wstring& text, int width, int lines, const TextWidth& measure, Breaks breaks) {
  lines = std::max(lines, 1);
  const bool tooLong = text.size() > kLongestFittedText;
  std::vector<Line> wrapped;
  std::vector<std::wstring> paragraphs = SplitString(tooLong ? text.substr(0, kLongestFittedText) : text, L"\n");
  // An empty text is one empty line.
  if (paragraphs.empty()) paragraphs.emplace_back();
  for (const std::wstring& paragraph : paragraphs) {
    WrapParagraph(paragraph, width, measure, wrapped);
    if (wrapped.size() > static_cast<std::size_t>(lines)) break;
  }
  FittedText fitted;
  fitted.cut = tooLong || wrapped.size() > static_cast<std::size_t>(lines);
  fitted.lines = std::min(static_cast<int>(wrapped.size()), lines);
  if (fitted.cut) {
    wrapped.resize(static_cast<std::size_t>(lines));
    wrapped.back().text = CutEnd(wrapped.back().text, width, measure);
  }
  for (std::size_t i = 0; i < wrapped.size(); ++i) {
    if (i > 0) fitted.text += breaks == Breaks::Lines ? L'\n' : wrapped[i - 1].end;
    fitted.text += wrapped[i].text;
  }
  return fitted;
}

FittedText FitName(const std::wstring& text, int width, const TextWidth& measure) {
  std::wstring name = text;
  FittedText fitted;
  if (name.size() > kLongestFittedText) {
    name = name.substr(0, kLongestFittedText / 2) + name.substr(name.size() - kLongestFittedText / 2);
    fitted.cut = true;
  }
  std::replace_if(name.begin(), name.end(), [](wchar_t c) { return c == L'\n' || c == L'\r' || c == L'\t'; }, L' ');
  if (name.empty() || (!fitted.cut && measure(name) <= width)) {
    fitted.text = name;
    return fitted;
  }
  // The start keeps the larger half.
  auto shortened = [&](std::size_t keep) {
    const std::size_t tail = keep / 2;
    return name.substr(0, keep - tail) + kEllipsis + name.substr(name.size() - tail);
  };
  fitted.text = shortened(Longest(name.size() - 1, [&](std::size_t n) { return measure(shortened(n)) <= width; }));
  fitted.cut = true;
  return fitted;
}
