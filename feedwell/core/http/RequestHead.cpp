#include "feedwell/core/http/RequestHead.h"

#include <limits>

#include "support/text/StringHelpers.h"

namespace WebServerBase {
namespace {

bool IsTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+': case '-':
    case '.': case '^': case '_': case '`': case '|': case '~':
      return true;
    default:
      return false;
  }
}

bool IsToken(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!IsTokenChar(c)) return false;
  }
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Visible characters only (no controls, no space): what a request target may hold.
bool IsTargetText(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f) return false;
  }
  return true;
}

// Field values may hold any byte but NUL, CR and LF (obsolete text bytes included).
bool IsFieldValueText(std::string_view text) {
  for (char c : text) {
    if (c == '\0' || c == '\r' || c == '\n') return false;
  }
  return true;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Takes the next line off the front of text, without its LF and an optional CR before it.
// False when no line end is left.
bool NextLine(std::string_view& text, std::string_view& line) {
  const auto end = text.find('\n');
  if (end == std::string_view::npos) return false;
  line = text.substr(0, end);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  text.remove_prefix(end + 1);
  return true;
}

HeadStatus ParseRequestLine(std::string_view line, RequestHead& out) {
  const auto first = line.find(' ');
  if (first == std::string_view::npos) return HeadStatus::BadRequest;
  const auto second = line.find(' ', first + 1);
  if (second == std::string_view::npos) return HeadStatus::BadRequest;
  const std::string_view method = line.substr(0, first);
  const std::string_view target = line.substr(first + 1, second - first - 1);
  const std::string_view version = line.substr(second + 1);
  if (!IsToken(method) || !IsTargetText(target)) return HeadStatus::BadRequest;
  if (version.size() != 8 || version.substr(0, 5) != "HTTP/" || !IsDigit(version[5]) ||
      version[6] != '.' || !IsDigit(version[7])) {
    return HeadStatus::BadRequest;
  }
  if (version[5] != '1') return HeadStatus::VersionNotSupported;
  out.Method.assign(method);
  out.Path.assign(target);
  out.HttpVersion.assign(version.substr(5));
  return HeadStatus::Ok;
}

HeadStatus ParseHeaderLine(std::string_view line, HeaderMap& header) {
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return HeadStatus::BadRequest;
  // No white space may stand before the colon; a line that begins with white space is an
  // obsolete continuation line, refused as well.
  const std::string_view name = line.substr(0, colon);
  if (!IsToken(name)) return HeadStatus::BadRequest;
  const std::string_view value = TrimBlanks(line.substr(colon + 1));
  if (!IsFieldValueText(value)) return HeadStatus::BadRequest;

  std::string key(name);
  auto existing = header.find(key);
  if (existing == header.end()) {
    header.emplace(std::move(key), std::string(value));
    return HeadStatus::Ok;
  }
  // Two lengths that disagree would let two readers see two different bodies, two hosts two
  // different targets.
  if ((EqualsNoCase(name, "Content-Length") || EqualsNoCase(name, "Host")) && existing->second != value) {
    return HeadStatus::BadRequest;
  }
  existing->second.assign(value);
  return HeadStatus::Ok;
}

}  // namespace

HeadStatus ParseRequest(std::string_view head, RequestHead& out) {
  out = RequestHead{};
  std::string_view line;
  do {
    if (!NextLine(head, line)) return HeadStatus::BadRequest;
  } while (line.empty());

  const HeadStatus status = ParseRequestLine(line, out);
  if (status != HeadStatus::Ok) return status;

  for (;;) {
    if (!NextLine(head, line)) return HeadStatus::BadRequest;
    if (line.empty()) break;
    if (ParseHeaderLine(line, out.Header) != HeadStatus::Ok) return HeadStatus::BadRequest;
  }
  // Nothing may follow the empty line that ends the head.
  return head.empty() ? HeadStatus::Ok : HeadStatus::BadRequest;
}

bool ParseContentLength(std::string_view text, std::uint64_t& length) {
  if (text.empty()) return false;
  std::uint64_t value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return false;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
    value = value * 10 + digit;
  }
  length = value;
  return true;
}

bool HasToken(std::string_view value, std::string_view token) {
  while (!value.empty()) {
    const auto comma = value.find(',');
    if (EqualsNoCase(TrimBlanks(value.substr(0, comma)), token)) return true;
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return false;
}

bool KeepsConnectionOpen(const RequestHead& head) {
  if (head.HttpVersion.size() != 3 || head.HttpVersion[0] != '1' || head.HttpVersion[2] < '1') return false;
  return !HasToken(HeaderValue(head.Header, "Connection"), "close");
}

}  // namespace WebServerBase
