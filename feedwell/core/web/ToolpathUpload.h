#pragma once
// The job file of a form upload: the first part of a multipart/form-data body, with the job name
// from its "filename" parameter. Pure text work, so that it can be tested and fuzzed alone.

#include <cstddef>
#include <string>
#include <string_view>

struct ToolpathUpload {
  // The file name's last component (after a slash or a backslash), as it was sent: it is to be made
  // fit to show (NameFitToShow) before it is shown or handed on. "NO FILENAME!" when the part names no
  // file or nothing of its name is left.
  std::string Name;
  std::string Content;  // the part's bytes as sent, without the line end before the delimiter
};

// contentType: the request's Content-Type value, which must begin with
// "multipart/form-data; boundary=". False for any other type, a body that does not begin with the
// delimiter, a part without the closing delimiter (a truncated upload) or an empty file name.
bool ParseToolpathUpload(std::string_view contentType, std::string_view body, ToolpathUpload& out);

// The largest file a job of that name may hold, the same as a job that another program sends
// through the message queue: what leaves its "DATA" message at the queue's message size (5 MiB),
// so 5 MiB less the name and the message's 6 bytes of framing.
std::size_t MaxToolpathBytes(std::string_view name);
// Why an upload beyond that is refused, with the limit for its name, as plain text.
std::string TooLargeText(const ToolpathUpload& upload);
