#include "support/net/HttpResponse.h"

#include <climits>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include <spdlog/logger.h>

#include "foundation/logging/utLogging.h"
#include "support/text/StringHelpers.h"

namespace nut {
namespace {

const char kWhiteSpace[] = " \t\n\v\f\r";

bool IsSpace(char c) { return std::string_view(kWhiteSpace).find(c) != std::string_view::npos; }

char ToLowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Splits at LF after turning CR LF into LF; every line keeps its inner white space.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\n') {
      lines.push_back(std::move(line));
      line.clear();
    } else {
      line += text[i];
    }
  }
  lines.push_back(std::move(line));
  return lines;
}

std::string Trim(const std::string& text) { return TrimCopy(text, kWhiteSpace); }

bool StartsWithNoCase(const std::string& text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (ToLowerAscii(text[i]) != ToLowerAscii(prefix[i])) return false;
  }
  return true;
}

// Leading white space and a sign are allowed and reading stops at the first non-digit, as strtol does,
// but independent of the locale; nullopt when there is no digit or the number does not fit an int.
std::optional<int> ReadLeadingInt(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  bool anyDigit = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    anyDigit = true;
    value = value * 10 + (text[i] - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) return std::nullopt;
  }
  if (!anyDigit) return std::nullopt;
  if (negative) value = -value;
  if (value < INT_MIN || value > INT_MAX) return std::nullopt;
  return static_cast<int>(value);
}

// Appends every non-empty trimmed line from the first one that begins with '[' or '{'.
std::string JoinJsonLines(const std::vector<std::string>& lines) {
  std::string json;
  bool taking = false;
  for (const std::string& raw : lines) {
    const std::string line = Trim(raw);
    if (line.empty()) continue;
    if (!taking && line[0] != '[' && line[0] != '{') continue;
    taking = true;
    json += line;
  }
  return json;
}

// The body after the first empty line of the head, decoded by its chunk sizes; nullopt when the
// chunk framing is malformed or cut short.
std::optional<std::string> DecodeChunkedBody(const std::string& response) {
  std::size_t position = response.find("\r\n\r\n");
  if (position != std::string::npos) {
    position += 4;
  } else if ((position = response.find("\n\n")) != std::string::npos) {
    position += 2;
  } else {
    return std::nullopt;
  }
  std::string body;
  for (;;) {
    const std::size_t lineEnd = response.find('\n', position);
    if (lineEnd == std::string::npos) return std::nullopt;
    std::size_t size = 0;
    std::size_t digits = 0;
    for (std::size_t i = position; i < lineEnd; ++i, ++digits) {
      const char c = ToLowerAscii(response[i]);
      int digit;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else {
        break;
      }
      if (size > (response.size() >> 4)) return std::nullopt;  // larger than the whole response
      size = size * 16 + static_cast<std::size_t>(digit);
    }
    if (digits == 0) return std::nullopt;
    position = lineEnd + 1;
    if (size == 0) return body;
    if (response.size() - position < size) return std::nullopt;
    body.append(response, position, size);
    position += size;
    if (response.compare(position, 2, "\r\n") == 0) {
      position += 2;
    } else if (response.compare(position, 1, "\n") == 0) {
      position += 1;
    } else {
      return std::nullopt;
    }
  }
}

}  // namespace

bool ParseStatusLine(const std::string& response, int& code) {
  code = 0;
  if (response.empty()) return false;
  for (const std::string& raw : SplitLines(response)) {
    const std::string line = Trim(raw);
    if (line.empty() || !StartsWithNoCase(line, "HTTP/")) continue;
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t space; (space = line.find(' ', start)) != std::string::npos; start = space + 1) {
      fields.push_back(line.substr(start, space - start));
    }
    fields.push_back(line.substr(start));
    if (fields.size() < 2) return false;
    const std::optional<int> value = ReadLeadingInt(fields[1]);
    if (!value) {
      if (const auto log = utGetCategoryLogger("HttpUtils")) {
        log->debug("Error extracting response code from line {}", line);
      }
      return false;
    }
    code = *value;
    return true;
  }
  return false;
}

bool IsStatusOk(const std::string& response) {
  int code = 0;
  return ParseStatusLine(response, code) && code == 200;
}

HeaderMap ParseHeaderLines(const std::string& response) {
  HeaderMap headers;
  bool statusLine = true;
  for (const std::string& raw : SplitLines(response)) {
    const std::string line = Trim(raw);
    if (line.empty()) break;
    if (statusLine) {
      statusLine = false;
      continue;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = Trim(line.substr(0, colon));
    const std::string value = Trim(line.substr(colon + 1));
    for (char& c : name) c = ToLowerAscii(c);
    if (!name.empty() && !value.empty()) headers.emplace(std::move(name), value);
  }
  return headers;
}

bool IsChunked(const HeaderMap& headers) {
  const auto found = headers.find("transfer-encoding");
  return found != headers.end() && found->second == "chunked";
}

std::string ExtractJsonBody(const std::string& response) {
  if (!IsChunked(ParseHeaderLines(response))) return JoinJsonLines(SplitLines(response));
  const std::optional<std::string> body = DecodeChunkedBody(response);
  return body ? JoinJsonLines(SplitLines(*body)) : std::string();
}

}  // namespace nut
