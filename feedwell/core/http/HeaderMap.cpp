#include "feedwell/core/http/HeaderMap.h"

namespace WebServerBase {
namespace {

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::size_t CaseInsensitiveHash::operator()(const std::string& text) const {
  // FNV-1a over the folded bytes.
  std::size_t hash = 1469598103934665603ull;
  for (char c : text) {
    hash ^= static_cast<unsigned char>(FoldAscii(c));
    hash *= 1099511628211ull;
  }
  return hash;
}

bool CaseInsensitiveEqual::operator()(const std::string& a, const std::string& b) const {
  return EqualsNoCase(a, b);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

const std::string& HeaderValue(const HeaderMap& header, const std::string& name) {
  static const std::string empty;
  const auto found = header.find(name);
  return found == header.end() ? empty : found->second;
}

}  // namespace WebServerBase
