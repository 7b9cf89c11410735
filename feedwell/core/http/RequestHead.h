#pragma once
// The head of an HTTP/1.x request (request line and header fields) and its strict parser. The
// parser takes no input for granted: every malformed head is refused, so nothing downstream meets
// a half-read request.

#include <cstdint>
#include <string>
#include <string_view>

#include "feedwell/core/http/HeaderMap.h"

namespace WebServerBase {

struct RequestHead {
  std::string Method;
  // Exactly as in the request line: query string included, no percent decoding.
  std::string Path;
  // The text after "HTTP/", for example "1.1".
  std::string HttpVersion;
  HeaderMap Header;
};

enum class HeadStatus {
  Ok,
  BadRequest,           // malformed request line, header line or framing field
  VersionNotSupported,  // a well-formed version other than HTTP/1.x
};

// head: the bytes of the head, up to and including the empty line that ends it. Lines end in
// CR LF or a lone LF. Leading empty lines are skipped. A field named twice keeps the last value,
// except that two different Content-Length or Host values are refused.
HeadStatus ParseRequest(std::string_view head, RequestHead& out);

// A Content-Length value: decimal digits only, at most 64 bits.
bool ParseContentLength(std::string_view text, std::uint64_t& length);

// True when the connection stays open after the answer: HTTP/1.1 or a later 1.x version, unless
// the client asked for "Connection: close".
bool KeepsConnectionOpen(const RequestHead& head);

// True when a comma-separated field value lists the token (ASCII case-insensitive).
bool HasToken(std::string_view value, std::string_view token);

}  // namespace WebServerBase
