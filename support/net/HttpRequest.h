#pragma once
// HTTP/1.1 request texts and URLs for the small client layer. Texts are narrow byte strings; nothing
// here converts character sets. Text that would end up unencoded in the request head or the URL
// (path, host, header names and values) may not hold CR, LF or NUL, so no outside text can split a
// request.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nut {

// Orders header names by their ASCII case-folded bytes, so that names differing only in case are one.
struct HeaderNameLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

using QueryMap = std::map<std::string, std::string>;
using HeaderMap = std::map<std::string, std::string, HeaderNameLess>;
using HeaderList = std::vector<std::pair<std::string, std::string>>;

enum HttpMethod : int { kHttpGet = 0, kHttpPost = 1 };

// "POST" for kHttpPost, "GET" for every other value.
const char* HttpMethodName(int method);

class HttpRequest {
 public:
  HttpRequest(int method, std::string target, QueryMap query);

  // A name already present (in any case) keeps its old value. A name or value holding CR, LF or NUL
  // is refused: the result is false and the request gives no text from then on.
  bool SetHeader(const std::string& name, const std::string& value);
  // Adds each pair whose name is not present yet; refused like SetHeader.
  bool AddHeaders(const HeaderList& headers);
  // Replaces all headers; refused as a whole (false, headers unchanged) like SetHeader.
  bool SetHeaders(const HeaderMap& headers);
  // A key already present keeps its old value.
  void AddQueryParameter(const std::string& key, const std::string& value);
  void SetPath(const std::string& target, bool clearQuery);
  void SetTarget(const std::string& target, bool clearQuery) { SetPath(target, clearQuery); }
  void AppendBody(const std::string& text);

  // The request text; empty when the request holds refused text.
  std::string ToString() const;
  // "name: value" for each header, in the header map's order.
  std::vector<std::string> GetHeaderLines() const;
  // The query pairs as BuildPathAndQuery writes them after the '?'.
  std::string GetQueryString() const;
  // scheme "://" host ":" port "/" target, the host without trailing spaces and '/' (UrlHost) and the
  // target without leading spaces and '/'. Empty when the host is no host name, IPv4 address or
  // bracketed IPv6 address, or when the request holds refused text.
  std::string BuildUrl(const std::string& scheme, const std::string& host, std::uint32_t port) const;

  int Method() const { return method_; }
  const std::string& Target() const { return target_; }
  const std::string& Body() const { return body_; }
  const HeaderMap& Headers() const { return headers_; }

 private:
  bool Refused() const;

  int method_;
  std::string target_;
  QueryMap query_;
  HeaderMap headers_;
  std::string body_;
  bool refused_ = false;
};

// Requests with the headers "Host" = host, "Accept" = "*/*" and "Connection" = "close".
HttpRequest NewGetRequest(const std::string& host, const std::string& path, const QueryMap& query);
HttpRequest NewPostRequest(const std::string& host, const std::string& path, const QueryMap& query);

// "GET <target> HTTP/1.1" with Host, Accept and Connection lines in that fixed order and no body;
// empty when host or path holds CR, LF or NUL.
std::string BuildGetRequest(const std::string& host, const std::string& path, const QueryMap& query);

// The path unchanged, then, when the map is not empty, "?" and the pairs key=value (both encoded with
// UrlEncode, both flags on) joined by "&"; a pair whose encoded key or value is empty is left out.
std::string BuildPathAndQuery(const std::string& path, const QueryMap& query);

// Percent-encodes space " # $ & + , : and every control byte below 0x20; '/' only with encodeSlash
// and '%' only with encodePercent. Every other byte is copied.
std::string UrlEncode(std::string_view text, bool encodeSlash, bool encodePercent);

}  // namespace nut
