/*
 * Builds HTTP/1.1 requests as text, and URLs for them. An HttpRequest collects headers, query and
 * body until ToString writes them out, whereas BuildGetRequest joins a plain GET directly. Line
 * breaks and null characters in headers or the target would break the line structure, so such a
 * request is refused and comes out as an empty string. Query text needs no such check, because
 * UrlEncode escapes those bytes.
 */
#include "support/net/HttpRequest.h"

#include <algorithm>
#include <utility>

#include "support/net/Url.h"
#include "support/text/StringHelpers.h"

namespace nut {
namespace {

const char kCrLf[] = "\r\n";

// The explicit length 3 keeps the null character in the searched set; a view made from the bare
// literal would stop before it.
bool HoldsLineBreakOrNul(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// A host with a line break does not fail here: SetHeader marks the request as refused, and
// ToString later returns nothing.
HttpRequest NewRequest(int method, const std::string& host, const std::string& path, const QueryMap& query) {
  HttpRequest request(method, path, query);
  request.SetHeader("Host", host);
  request.SetHeader("Accept", "*/*");
  request.SetHeader("Connection", "close");
  return request;
}

// The encoded pairs joined by '&'; a pair whose encoded key or value is empty is left out.
std::string JoinQuery(const QueryMap& query) {
  std::string text;
  for (const auto& [key, value] : query) {
    const std::string encodedKey = UrlEncode(key, true, true);
    const std::string encodedValue = UrlEncode(value, true, true);
    if (encodedKey.empty() || encodedValue.empty()) continue;
    if (!text.empty()) text += '&';
    text += encodedKey + "=" + encodedValue;
  }
  return text;
}

}  // namespace

// Names that differ only in ASCII case compare as equal, so "Host" and "HOST" are one key. When
// one name begins the other, the shorter sorts first.
bool HeaderNameLess::operator()(const std::string& a, const std::string& b) const {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    // Compared as unsigned, bytes from 0x80 up sort after ASCII whether or not char is signed.
    const auto left = static_cast<unsigned char>(AsciiLower(a[i]));
    const auto right = static_cast<unsigned char>(AsciiLower(b[i]));
    if (left != right) return left < right;
  }
  return a.size() < b.size();
}

// Any value other than kHttpPost counts as GET.
const char* HttpMethodName(int method) { return method == kHttpPost ? "POST" : "GET"; }

HttpRequest::HttpRequest(int method, std::string target, QueryMap query)
    : method_(method), target_(std::move(target)), query_(std::move(query)) {}

// A refusal marks the whole request, and setting good headers afterwards does not lift it.
bool HttpRequest::SetHeader(const std::string& name, const std::string& value) {
  if (HoldsLineBreakOrNul(name) || HoldsLineBreakOrNul(value)) {
    refused_ = true;
    return false;
  }
  headers_.emplace(name, value);
  return true;
}

// Stops at the first refused header; those before it stay set.
bool HttpRequest::AddHeaders(const HeaderList& headers) {
  for (const auto& [name, value] : headers) {
    if (!SetHeader(name, value)) return false;
  }
  return true;
}

// All headers are checked before the first is replaced, so a refusal leaves the old set whole.
bool HttpRequest::SetHeaders(const HeaderMap& headers) {
  for (const auto& [name, value] : headers) {
    if (HoldsLineBreakOrNul(name) || HoldsLineBreakOrNul(value)) {
      refused_ = true;
      return false;
    }
  }
  headers_ = headers;
  return true;
}

void HttpRequest::AddQueryParameter(const std::string& key, const std::string& value) {
  query_.emplace(key, value);
}

void HttpRequest::SetPath(const std::string& target, bool clearQuery) {
  target_ = target;
  if (clearQuery) query_.clear();
}

void HttpRequest::AppendBody(const std::string& text) { body_ += text; }

// The target is checked anew at each call, so SetPath with a good target clears up a bad one,
// unlike a refused header.
bool HttpRequest::Refused() const { return refused_ || HoldsLineBreakOrNul(target_); }

std::string HttpRequest::ToString() const {
  if (Refused()) return {};
  std::string text = std::string(HttpMethodName(method_)) + " " + BuildPathAndQuery(target_, query_) +
                     " HTTP/1.1" + kCrLf;
  for (const std::string& line : GetHeaderLines()) text += line + kCrLf;
  // The length is counted in bytes when the text is made, so AppendBody may be called up to then.
  // An empty body gets no such line, for POST as well.
  if (!body_.empty()) text += "Content-Length: " + std::to_string(body_.size()) + kCrLf;
  // The empty line ends the headers and is needed even without a body.
  text += kCrLf;
  text += body_;
  return text;
}

std::vector<std::string> HttpRequest::GetHeaderLines() const {
  std::vector<std::string> lines;
  lines.reserve(headers_.size());
  for (const auto& [name, value] : headers_) lines.push_back(name + ": " + value);
  return lines;
}

std::string HttpRequest::GetQueryString() const { return JoinQuery(query_); }

std::string HttpRequest::BuildUrl(const std::string& scheme, const std::string& host, std::uint32_t port) const {
  const std::string urlHost = UrlHost(host);
  if (Refused() || !IsValidHost(urlHost)) return {};
  // Leading spaces and slashes are dropped and one slash is put back below: " //a/b" ends as
  // "/a/b", and a target of slashes alone as "/". The query map is not part of this URL.
  const std::size_t start = target_.find_first_not_of(" /");
  const std::string path = start == std::string::npos ? std::string() : target_.substr(start);
  return scheme + "://" + urlHost + ":" + std::to_string(port) + "/" + path;
}

HttpRequest NewGetRequest(const std::string& host, const std::string& path, const QueryMap& query) {
  return NewRequest(kHttpGet, host, path, query);
}

HttpRequest NewPostRequest(const std::string& host, const std::string& path, const QueryMap& query) {
  return NewRequest(kHttpPost, host, path, query);
}

std::string BuildGetRequest(const std::string& host, const std::string& path, const QueryMap& query) {
  if (HoldsLineBreakOrNul(host) || HoldsLineBreakOrNul(path)) return {};
  return "GET " + BuildPathAndQuery(path, query) + " HTTP/1.1" + kCrLf + "Host: " + host + kCrLf +
         "Accept: */*" + kCrLf + "Connection: close" + kCrLf + kCrLf;
}

std::string BuildPathAndQuery(const std::string& path, const QueryMap& query) {
  return query.empty() ? path : path + "?" + JoinQuery(query);
}

std::string UrlEncode(std::string_view text, bool encodeSlash, bool encodePercent) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // The unsigned byte matters here: as a negative char, a UTF-8 byte such as 0xC3 would count as
    // below 0x20. Bytes from 0x80 up pass through unescaped.
    bool encode = byte < 0x20;
    switch (c) {
      case ' ': case '"': case '#': case '$': case '&': case '+': case ',': case ':':
        encode = true;
        break;
      case '/':
        encode = encodeSlash;
        break;
      // Leaving '%' alone suits text that is already encoded; otherwise "%20" becomes "%2520".
      case '%':
        encode = encodePercent;
        break;
      default:
        break;
    }
    if (encode) {
      // The high four bits give the first digit and the low four the second: '/' is 0x2F and
      // becomes "%2F".
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0x0F];
    } else {
      encoded += c;
    }
  }
  return encoded;
}

}  // namespace nut
