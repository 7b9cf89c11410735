#pragma once
// What the user must learn about Feedwell's named interprocess objects (taken by another user,
// changed under Feedwell and made anew), gathered from whichever thread found it, for the poll to
// hand to the window. A text already waiting is not added twice.

#include <string>
#include <vector>

void PostInterprocessNotice(const std::string& text);
std::vector<std::string> TakeInterprocessNotices();
