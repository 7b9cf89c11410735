#pragma once
// The notices that wait for the next box while one is open, and that box's text. The box must
// never outgrow the screen, whatever comes meanwhile (a network client can replace a waiting job
// every 2 seconds): notices of one kind are summed in one line ("40 jobs were replaced before they
// ran"), the same text many times is shown once with the count, each notice takes a few lines at
// most, and what finds no room is counted in a last line. Every notice was logged whole where it
// arose, so the box can point to the log.

#include <cstddef>
#include <string>
#include <vector>

#include "feedwell/core/UserNotice.h"
#include "feedwell/ui/TextFitting.h"

// The room of a box's text: lines of at most width, measured.
struct BoxRoom {
  int width;
  int lines;
  TextWidth measure;
};

class NoticeBox {
 public:
  void Add(const UserNotice& notice);
  bool Empty() const { return groups_.empty() && dropped_ == 0; }
  // The text of the box for the notices waiting, which wait no more.
  std::wstring Take(const BoxRoom& room);

  // A notice, and each paragraph of a box's text, takes at most these lines of a box.
  static constexpr int kNoticeLines = 6;
  // Notices of other kinds or texts beyond these many (more than a box shows) wait only as a count.
  static constexpr std::size_t kMostGroups = 40;

 private:
  struct Group {
    UserNotice first;
    int count;
  };
  std::vector<Group> groups_;
  int dropped_ = 0;
};

// A text fitted to a box's room, for a box of one notice or question: each paragraph takes at most
// kNoticeLines lines, so that a long name leaves the question after it in view.
std::wstring FitToBox(const std::wstring& text, const BoxRoom& room);
