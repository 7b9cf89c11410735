#include "support/net/HttpRequest.h"

#include <utility>

namespace nut {
namespace {

const char kCrLf[] = "\r\n";

bool HoldsLineBreakOrNul(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

HttpRequest NewRequest(const char* method, const std::string& host, const std::string& path,
                       const QueryMap& query) {
  HttpRequest request(method, path, query);
  request.SetHeader("Host", host);
  request.SetHeader("Accept", "*/*");
  request.SetHeader("Connection", "close");
  return request;
}

}  // namespace

HttpRequest::HttpRequest(std::string method, std::string path, QueryMap query)
    : method_(std::move(method)), path_(std::move(path)), query_(std::move(query)) {}

bool HttpRequest::SetHeader(const std::string& name, const std::string& value) {
  if (HoldsLineBreakOrNul(name) || HoldsLineBreakOrNul(value)) {
    refused_ = true;
    return false;
  }
  headers_.emplace(name, value);
  return true;
}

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

void HttpRequest::SetPath(const std::string& path, bool clearQuery) {
  path_ = path;
  if (clearQuery) query_.clear();
}

void HttpRequest::AppendBody(const std::string& text) { body_ += text; }

std::string HttpRequest::ToString() const {
  if (refused_ || HoldsLineBreakOrNul(method_) || HoldsLineBreakOrNul(path_)) return {};
  std::string text = method_ + " " + BuildPathAndQuery(path_, query_) + " HTTP/1.1" + kCrLf;
  for (const auto& [name, value] : headers_) text += name + ": " + value + kCrLf;
  if (!body_.empty()) text += "Content-Length: " + std::to_string(body_.size()) + kCrLf;
  text += kCrLf;
  text += body_;
  return text;
}

HttpRequest NewGetRequest(const std::string& host, const std::string& path, const QueryMap& query) {
  return NewRequest("GET", host, path, query);
}

HttpRequest NewPostRequest(const std::string& host, const std::string& path, const QueryMap& query) {
  return NewRequest("POST", host, path, query);
}

std::string BuildGetRequest(const std::string& host, const std::string& path, const QueryMap& query) {
  if (HoldsLineBreakOrNul(host) || HoldsLineBreakOrNul(path)) return {};
  return "GET " + BuildPathAndQuery(path, query) + " HTTP/1.1" + kCrLf + "Host: " + host + kCrLf +
         "Accept: */*" + kCrLf + "Connection: close" + kCrLf + kCrLf;
}

std::string BuildPathAndQuery(const std::string& path, const QueryMap& query) {
  std::string target = path;
  if (query.empty()) return target;
  target += '?';
  bool first = true;
  for (const auto& [key, value] : query) {
    const std::string encodedKey = UrlEncode(key, true, true);
    const std::string encodedValue = UrlEncode(value, true, true);
    if (encodedKey.empty() || encodedValue.empty()) continue;
    if (!first) target += '&';
    target += encodedKey + "=" + encodedValue;
    first = false;
  }
  return target;
}

std::string UrlEncode(std::string_view text, bool encodeSlash, bool encodePercent) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    bool encode = byte < 0x20;
    switch (c) {
      case ' ': case '"': case '#': case '$': case '&': case '+': case ',': case ':':
        encode = true;
        break;
      case '/':
        encode = encodeSlash;
        break;
      case '%':
        encode = encodePercent;
        break;
      default:
        break;
    }
    if (encode) {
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
