#pragma once
// Header fields by name. HTTP field names are case-insensitive (ASCII folding), so "content-type"
// and "Content-Type" are one field; one value per name, the last one received wins.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace WebServerBase {

struct CaseInsensitiveHash {
  std::size_t operator()(const std::string& text) const;
};

struct CaseInsensitiveEqual {
  bool operator()(const std::string& a, const std::string& b) const;
};

using HeaderMap = std::unordered_map<std::string, std::string, CaseInsensitiveHash, CaseInsensitiveEqual>;

// The value of a field, or an empty text when the request has none.
const std::string& HeaderValue(const HeaderMap& header, const std::string& name);

}  // namespace WebServerBase
