#pragma once
// Splits URLs and request targets.

#include <string>

#include "support/net/HttpRequest.h"

namespace nut {

// Longest URL that ParseUrl takes; longer input is refused.
constexpr std::size_t kMaxUrlLength = 8192;

// Splits [scheme "://"][user-info "@"]host[":" port]["/" path]["?" query]. The scheme keeps its "://"
// and is lower-cased; user information is dropped; a bracketed IPv6 host is given without its brackets;
// the path loses its leading '/'. port is -1 first and stays so when the URL names none. False (text
// outputs untouched) when the URL does not match, the port lies outside 1 to 65535 or the URL is longer
// than kMaxUrlLength.
bool ParseUrl(const std::string& url, std::string& scheme, std::string& host, int& port,
              std::string& path, std::string& query);

// The host as a URL carries it: without trailing spaces and '/' characters.
std::string UrlHost(const std::string& host);
// A host name (letters, digits, '-' and '_' in dot-separated labels of at most 63 characters, at most
// 253 in all, a final dot allowed), which covers IPv4 addresses, or an IPv6 address in brackets.
bool IsValidHost(const std::string& host);

// The key=value pairs after the first '?' of a request target, cut at the first space (so a whole
// request line works); pieces without '=' are ignored, a later key wins, nothing is decoded.
QueryMap ParseQueryString(const std::string& text);

}  // namespace nut
