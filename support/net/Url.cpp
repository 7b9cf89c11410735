#include "support/net/Url.h"

#include <charconv>
#include <exception>

#include <boost/regex.hpp>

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
    return false;
  }
  int number = -1;
  if (match[4].matched) {
    const std::string digits = match[4].str();
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc() || end != digits.data() + digits.size() || number < 1 || number > 65535) {
      return false;
    }
  }
  port = number;
  scheme = match[1].str();
  for (char& c : scheme) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  host = match[2].matched ? match[2].str() : match[3].str();
  path = match[5].str();
  query = match[6].str();
  return true;
}

QueryMap ParseQueryString(const std::string& text) {
  QueryMap pairs;
  const std::size_t mark = text.find('?');
  if (mark == std::string::npos) return pairs;
  std::string rest = text.substr(mark + 1);
  rest = rest.substr(0, rest.find(' '));
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find('&', start);
    if (end == std::string::npos) end = rest.size();
    const std::string piece = rest.substr(start, end - start);
    const std::size_t equals = piece.find('=');
    if (equals != std::string::npos) pairs[piece.substr(0, equals)] = piece.substr(equals + 1);
    start = end + 1;
  }
  return pairs;
}

}  // namespace nut
