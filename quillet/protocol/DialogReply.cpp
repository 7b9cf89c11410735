/*
 * Decodes one reply from the stream. ReadReply finds the marker, reads the status number and lets
 * it decide which payload follows: paths, a fault code, a message or nothing. After a false result
 * the reply can already hold the status and some paths, so a caller must go by the return value.
 */
#include "quillet/protocol/DialogReply.h"

#include "quillet/protocol/DialogStream.h"

namespace {

bool ReadPaths(std::istream& in, bool multiSelect, std::vector<std::wstring>& paths) {
  // A single selection has no count on the stream; its one path follows the status directly.
  std::uint64_t count = 1;
  if (multiSelect && !ReadValue(in, count)) return false;
  // The count only bounds the loop: every path must still arrive before anything is kept.
  for (std::uint64_t i = 0; i < count; ++i) {
    std::wstring path;
    if (!ReadLengthPrefixedString(in, path)) return false;
    paths.push_back(std::move(path));
  }
  return true;
}

}  // namespace

bool ReadReply(std::istream& in, bool multiSelect, DialogReply& reply) {
  reply = DialogReply();
  std::int32_t status = -1;
  if (!SkipToMarker(in) || !ReadValue(in, status)) return false;
  reply.status = static_cast<DialogStatus>(status);
  switch (reply.status) {
    case DialogStatus::Ok:
      return ReadPaths(in, multiSelect, reply.paths);
    case DialogStatus::StructuredException:
      return ReadValue(in, reply.exceptionCode);
    case DialogStatus::Exception:
      return ReadLengthPrefixedString(in, reply.message);
    case DialogStatus::Cancelled:
    case DialogStatus::BadOptions:
    case DialogStatus::Abort:
    case DialogStatus::InvalidParameter:
    case DialogStatus::PureCall:
      return true;
  }
  // Reached by numbers without an enumerator, such as 8 or -1, which the cast lets through.
  return false;
}
