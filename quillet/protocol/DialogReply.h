#pragma once
// The parent's reader of one reply: it skips whatever precedes the marker line, then reads the
// status and the payload that the status and the request's multiSelect call for.

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "quillet/protocol/DialogOptions.h"

struct DialogReply {
  DialogStatus status = DialogStatus::BadOptions;
  // Ok: the chosen path, or every path of a multiple selection in the order written.
  std::vector<std::wstring> paths;
  // StructuredException: the fault's code.
  std::uint32_t exceptionCode = 0;
  // Exception: the type name and message, or "UNKNOWN".
  std::wstring message;
};

// False when the stream ends before a whole record or holds an unknown status.
bool ReadReply(std::istream& in, bool multiSelect, DialogReply& reply);
