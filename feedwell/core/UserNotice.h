#pragma once
// What the user is told in a box (FeedwellApp::ErrorMessage). Notices that come while a box is open
// wait and are shown together in the next one, where many of one kind are summed in one line; each
// has been logged whole where it arose.

#include <string>
#include <utility>

struct UserNotice {
  enum class Kind {
    Plain,              // the same text many times is shown once, with the count
    ToolpathReplaced,   // a job waiting to run was replaced by a newer one
    ToolpathNotLoaded,  // a job was refused or could not be read
  };

  UserNotice(std::wstring text, Kind type = Kind::Plain) : Text(std::move(text)), Type(type) {}
  UserNotice(const wchar_t* text) : Text(text) {}
  // A slot that only shows or keeps the text takes it as a text.
  operator const std::wstring&() const { return Text; }

  std::wstring Text;
  Kind Type = Kind::Plain;
};
