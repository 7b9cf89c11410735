/*
 * Takes URLs and request targets apart and checks hosts by text rules alone, sharing no state but
 * one compiled pattern. ParseUrl returns an IPv6 host without its brackets while IsValidHost
 * requires them, so a caller must put them back in between.
 */
#include "support/net/Url.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <exception>

#include <boost/regex.hpp>

#include "support/text/NumberText.h"
#include "support/text/StringHelpers.h"

namespace nut {

bool ParseUrl(const std::string& url, std::string& scheme, std::string& host, int& port,
              std::string& path, std::string& query) {
  port = -1;
  if (url.size() > kMaxUrlLength) return false;
  // Boost.Regex matches without recursion, so no input can exhaust the stack.
  static const boost::regex pattern(
      R"(^([A-Za-z]+://)?(?:[^@/?#\[\]]*@)?(?:\[([0-9A-Fa-f:.]+)\]|([^:/?#@\[\]]+))(?::([0-9]+))?)"
      R"((?:/([^?]*))?(?:\?(.*))?$)");
  boost::smatch match;
  try {
    if (!boost::regex_match(url, match, pattern)) return false;
  } catch (const std::exception&) {
    // Boost.Regex throws when a match grows too complex; that counts as no match.
    return false;
  }
  // Kept apart from port, which therefore stays -1 when the number is refused. "h:8443/x?y=1"
  // gives host "h", port 8443, path "x" and query "y=1".
  int number = -1;
  if (match[4].matched) {
    if (!ParseNumber(match[4].str(), number) || number < 1 || number > 65535) return false;
  }
  port = number;
  scheme = AsciiLowerCopy(match[1].str());
  host = match[2].matched ? match[2].str() : match[3].str();
  path = match[5].str();
  query = match[6].str();
  return true;
}

std::string UrlHost(const std::string& host) {
  const std::size_t end = host.find_last_not_of(" /");
  return end == std::string::npos ? std::string() : host.substr(0, end + 1);
}

bool IsValidHost(const std::string& host) {
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    in6_addr address{};
    return ::inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &address) == 1;
  }
  // Only one final dot is removed: "a.b." is checked as "a.b", while "a.." leaves "a." and fails
  // on its empty last label.
  const std::string name = !host.empty() && host.back() == '.' ? host.substr(0, host.size() - 1) : host;
  if (name.empty() || name.size() > 253) return false;
  std::size_t label = 0;
  for (const char c : name) {
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
      continue;
    }
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                         c == '-' || c == '_';
    if (!allowed || ++label > 63) return false;
  }
  return label > 0;
}

QueryMap ParseQueryString(const std::string& text) {
  QueryMap pairs;
  const std::size_t mark = text.find('?');
  if (mark == std::string::npos) return pairs;
  std::string rest = text.substr(mark + 1);
  // Without a space find returns npos and the whole rest is kept.
  rest = rest.substr(0, rest.find(' '));
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find('&', start);
    if (end == std::string::npos) end = rest.size();
    const std::string piece = rest.substr(start, end - start);
    const std::size_t equals = piece.find('=');
    // Splits at the first '=', so "a=b=c" gives "a" the value "b=c".
    if (equals != std::string::npos) pairs[piece.substr(0, equals)] = piece.substr(equals + 1);
    start = end + 1;
  }
  return pairs;
}

}  // namespace nut
