// libFuzzer target for the parsers that read what a network client sends: the request head and
// the multipart job upload. The first input byte picks the parser; the rest is its input (for the
// upload: the Content-Type value, a line feed, then the body).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "feedwell/core/http/RequestHead.h"
#include "feedwell/core/ipc/JobName.h"
#include "feedwell/core/web/ToolpathUpload.h"
#include "support/text/TextConversions.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void FuzzRequestHead(std::string_view input) {
  WebServerBase::RequestHead head;
  if (WebServerBase::ParseRequest(input, head) != WebServerBase::HeadStatus::Ok) return;
  Check(!head.Method.empty() && !head.Path.empty() && head.HttpVersion.size() == 3);
  Check(input.find(head.Path) != std::string_view::npos);
  for (const auto& [name, value] : head.Header) {
    Check(!name.empty() && value.find('\n') == std::string::npos && value.find('\r') == std::string::npos);
    std::uint64_t length = 0;
    WebServerBase::ParseContentLength(value, length);
  }
  WebServerBase::KeepsConnectionOpen(head);
}

void FuzzUpload(std::string_view input) {
  const auto newline = input.find('\n');
  if (newline == std::string_view::npos) return;
  const std::string_view body = input.substr(newline + 1);
  ToolpathUpload upload;
  if (!ParseToolpathUpload(input.substr(0, newline), body, upload)) return;
  Check(!upload.Name.empty());
  // A bare name: no path; fit to show, no control character, and valid UTF-8.
  Check(upload.Name.find_first_of("/\\") == std::string::npos);
  const std::string shown = NameFitToShow(upload.Name);
  const std::wstring wide = Utf8ToWide(shown);
  Check(!wide.empty());
  for (wchar_t c : wide) Check(c > 0x9F || (c >= 0x20 && c < 0x7F));
  Check(NameFitToShow(shown) == shown);
  Check(upload.Content.size() <= body.size());
  Check(body.find(upload.Content) != std::string_view::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 1) {
    FuzzRequestHead(input);
  } else {
    FuzzUpload(input);
  }
  return 0;
}
