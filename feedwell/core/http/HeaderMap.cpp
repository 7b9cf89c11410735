/*
 * Finds header fields by name whatever their ASCII case, through a hash and an equality that the
 * map uses as a pair.
 */
#include "feedwell/core/http/HeaderMap.h"

#include "support/text/StringHelpers.h"

namespace WebServerBase {

std::size_t CaseInsensitiveHash::operator()(const std::string& text) const {
  // FNV-1a over the folded bytes.
  std::size_t hash = 1469598103934665603ull;
  for (char c : text) {
    // Folded first, because names that compare equal must hash alike or lookups would miss them.
    hash ^= static_cast<unsigned char>(AsciiLower(c));
    hash *= 1099511628211ull;
  }
  return hash;
}

bool CaseInsensitiveEqual::operator()(const std::string& a, const std::string& b) const {
  return EqualsNoCase(a, b);
}

const std::string& HeaderValue(const HeaderMap& header, const std::string& name) {
  // Static, so the reference returned for an absent field outlives the call.
  static const std::string empty;
  const auto found = header.find(name);
  return found == header.end() ? empty : found->second;
}

}  // namespace WebServerBase
