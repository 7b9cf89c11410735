#include "feedwell/ui/NoticeBox.h"

#include <algorithm>

namespace {

// The lines that stand for a group of notices.
std::wstring GroupText(const UserNotice& first, int count) {
  if (count == 1) return first.Text;
  const std::wstring many = std::to_wstring(count);
  switch (first.Type) {
    case UserNotice::Kind::ToolpathReplaced:
      return many + L" jobs were replaced before they ran; the log names them.";
    case UserNotice::Kind::ToolpathNotLoaded:
      return many + L" jobs were not loaded; the log names them and says why.";
    case UserNotice::Kind::Plain:
      break;
  }
  return first.Text + L" (" + many + L" times)";
}

// No box shows more of a text than this: a paragraph in kNoticeLines lines of some 60 characters,
// and no more paragraphs than a box has lines. A text may be as long as its sender made it.
constexpr std::size_t kLongestParagraph = 1024;
constexpr std::size_t kMostParagraphs = 40;

std::wstring Bounded(const std::wstring& text) {
  std::wstring bounded;
  std::size_t start = 0;
  for (std::size_t paragraph = 0; paragraph < kMostParagraphs; ++paragraph) {
    const std::size_t end = text.find(L'\n', start);
    if (paragraph > 0) bounded += L'\n';
    bounded += text.substr(start, std::min(end == std::wstring::npos ? text.size() - start : end - start, kLongestParagraph));
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  return bounded;
}

// Each paragraph in at most NoticeBox::kNoticeLines lines, so that a long name leaves room for what
// follows it (a question's last paragraph asks it), and all of them in at most lines. The box wraps
// the text itself.
FittedText FitParagraphs(const std::wstring& text, const BoxRoom& room, int lines) {
  FittedText fitted;
  fitted.lines = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(L'\n', start);
    const int left = lines - fitted.lines;
    // Where the rest may not fit, it is fitted whole, cut at the end of the box.
    const bool last = end == std::wstring::npos || left <= NoticeBox::kNoticeLines;
    const std::wstring part = last ? text.substr(start) : text.substr(start, end - start);
    const FittedText one = FitLines(part, room.width, std::min(left, NoticeBox::kNoticeLines), room.measure, Breaks::Soft);
    fitted.text += (start > 0 ? L"\n" : L"") + one.text;
    fitted.lines += one.lines;
    fitted.cut = fitted.cut || one.cut;
    if (last) return fitted;
    start = end + 1;
  }
}

}  // namespace

void NoticeBox::Add(const UserNotice& notice) {
  const UserNotice kept(Bounded(notice.Text), notice.Type);
  for (Group& group : groups_) {
    if (group.first.Type == kept.Type && (kept.Type != UserNotice::Kind::Plain || group.first.Text == kept.Text)) {
      ++group.count;
      return;
    }
  }
  if (groups_.size() >= kMostGroups) {
    ++dropped_;
    return;
  }
  groups_.push_back({kept, 1});
}

std::wstring NoticeBox::Take(const BoxRoom& room) {
  // The last line that counts the notices left out, and the blank line before it.
  constexpr int kCountLines = 2;
  const int noticeLines = std::max(1, std::min(kNoticeLines, room.lines - kCountLines));
  std::wstring text;
  int used = 0;
  int left = dropped_;
  bool full = false;
  for (std::size_t i = 0; i < groups_.size(); ++i) {
    if (!full) {
      const FittedText part = FitParagraphs(GroupText(groups_[i].first, groups_[i].count), room, noticeLines);
      const int needed = used + (text.empty() ? 0 : 1) + part.lines;
      const bool more = i + 1 < groups_.size() || dropped_ > 0;
      full = !text.empty() && needed + (more ? kCountLines : 0) > room.lines;
      if (!full) {
        text += (text.empty() ? L"" : L"\n\n") + part.text;
        used = needed;
        continue;
      }
    }
    left += groups_[i].count;
  }
  if (left > 0)
    text += L"\n\nThe log holds " + std::to_wstring(left) + (left == 1 ? L" more notice." : L" more notices.");
  groups_.clear();
  dropped_ = 0;
  return text;
}

std::wstring FitToBox(const std::wstring& text, const BoxRoom& room) {
  // FitParagraphs bounds what it reads of the text: each paragraph takes a line at least, and the
  // last is cut at the box's end.
  return FitParagraphs(text, room, room.lines).text;
}
