#pragma once
// The request a parent sends to the dialog program and the status that opens its reply.

#include <cstdint>
#include <string>

enum class DialogMode : std::int32_t { Open = 0, Save = 1, Folder = 2 };

enum class DialogStatus : std::int32_t {
  Ok = 0,
  Cancelled = 1,
  BadOptions = 2,
  StructuredException = 3,
  Exception = 4,
  Abort = 5,
  InvalidParameter = 6,
  PureCall = 7,
};

struct DialogOptions {
  // Any other value shows a saving file dialog without the save dialog's checks.
  DialogMode mode = DialogMode::Open;
  std::wstring initialDirectory;
  // The proposed file name; for the folder dialog the proposed folder.
  std::wstring fileName;
  // Without the dot.
  std::wstring defaultExtension;
  // Empty keeps the toolkit's title.
  std::wstring title;
  // Description and pattern items in pairs, separated by '|'; "||" ends the list.
  std::wstring filter;
  // The parent's X11 window id; 0 for none.
  std::uint32_t parentWindow = 0;
  bool legacyStyle = false;
  bool multiSelect = false;
};
