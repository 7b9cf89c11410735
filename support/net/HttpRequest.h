#pragma once
// HTTP/1.1 request texts for the small client layer. Texts are narrow byte strings; nothing here
// converts character sets. Text that would end up unencoded in the request head (method, path, host,
// header names and values) may not hold CR, LF or NUL, so no outside text can split a request.

#include <map>
#include <string>
#include <string_view>

namespace nut {

using QueryMap = std::map<std::string, std::string>;
using HeaderMap = std::map<std::string, std::string>;

class HttpRequest {
 public:
  HttpRequest(std::string method, std::string path, QueryMap query);

  // A name already present keeps its old value. A name or value holding CR, LF or NUL is refused:
  // the result is false and the request prints no text from then on.
  bool SetHeader(const std::string& name, const std::string& value);
  // Replaces all headers; refused as a whole (false, headers unchanged) like SetHeader.
  bool SetHeaders(const HeaderMap& headers);
  // A key already present keeps its old value.
  void AddQueryParameter(const std::string& key, const std::string& value);
  void SetPath(const std::string& path, bool clearQuery);
  void AppendBody(const std::string& text);

  // The request text; empty when the request holds refused text.
  std::string ToString() const;

  const HeaderMap& Headers() const { return headers_; }

 private:
  std::string method_;
  std::string path_;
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
