/*
 * Pulls the status code, the headers and the JSON text out of one complete raw response string.
 * Each reader splits the text into lines anew, so nothing is kept between calls and they may come
 * in any order. ExtractJsonBody joins the parts: it parses the headers, asks IsChunked about them,
 * and then either decodes the chunks first or scans the whole response, head included, for the
 * first line that looks like JSON.
 */
#include "support/net/HttpResponse.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include <spdlog/logger.h>

#include "foundation/logging/utLogging.h"
#include "support/text/NumberText.h"
#include "support/text/StringHelpers.h"

namespace nut {
namespace {

// Splits at LF after turning CR LF into LF; every line keeps its inner white space.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a CR directly before LF is dropped; a lone CR stays in its line.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\n') {
      lines.push_back(std::move(line));
      line.clear();
    } else {
      line += text[i];
    }
  }
  // The last line is pushed even when empty, so "a\r\n" gives "a" and "", and an empty text gives
  // one empty line.
  lines.push_back(std::move(line));
  return lines;
}

// Appends every non-empty trimmed line from the first one that begins with '[' or '{'.
std::string JoinJsonLines(const std::vector<std::string>& lines) {
  std::string json;
  bool taking = false;
  for (const std::string& raw : lines) {
    const std::string line(Trim(raw));
    if (line.empty()) continue;
    // Once a line has matched, later lines are kept whatever they begin with. Head lines begin
    // with other characters, so they are skipped.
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
    // Digits are read up to the first byte that is not hexadecimal, so a CR or a chunk extension
    // after the size is ignored. "1a" gives 1, then 1 * 16 + 10 = 26.
    for (std::size_t i = position; i < lineEnd; ++i, ++digits) {
      const char c = AsciiLower(response[i]);
      int digit;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else {
        break;
      }
      // Tested before the multiplication, so size * 16 can neither pass the response length nor
      // overflow.
      if (size > (response.size() >> 4)) return std::nullopt;  // larger than the whole response
      size = size * 16 + static_cast<std::size_t>(digit);
    }
    if (digits == 0) return std::nullopt;
    position = lineEnd + 1;
    // The chunk of size zero ends the body; trailer lines after it are not read.
    if (size == 0) return body;
    // position is at most response.size() here, so the subtraction cannot wrap.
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
    const std::string line(Trim(raw));
    if (line.empty() || !StartsWithNoCase(line, "HTTP/")) continue;
    std::vector<std::string> fields;
    std::size_t start = 0;
    // Splits at each single space: "HTTP/1.1 200 OK" gives "HTTP/1.1", "200" and "OK", and the
    // second field is the code.
    for (std::size_t space; (space = line.find(' ', start)) != std::string::npos; start = space + 1) {
      fields.push_back(line.substr(start, space - start));
    }
    fields.push_back(line.substr(start));
    if (fields.size() < 2) return false;
    int value = 0;
    if (!ParseLeadingNumber(fields[1], value)) {
      if (const auto log = utGetCategoryLogger("HttpUtils")) {
        log->debug("Error extracting response code from line {}", line);
      }
      return false;
    }
    code = value;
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
    const std::string line(Trim(raw));
    if (line.empty()) break;
    // The first line is dropped unread as the status line; an empty first line has already ended
    // the loop with no headers.
    if (statusLine) {
      statusLine = false;
      continue;
    }
    // The first colon separates, so "Host: h:80" gives "host" and "h:80".
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = AsciiLowerCopy(Trim(std::string_view(line).substr(0, colon)));
    const std::string value(Trim(std::string_view(line).substr(colon + 1)));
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
  // Malformed chunks give an empty string rather than the JSON decoded so far.
  return body ? JoinJsonLines(SplitLines(*body)) : std::string();
}

}  // namespace nut
