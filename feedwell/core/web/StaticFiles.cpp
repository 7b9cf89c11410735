#include "feedwell/core/web/StaticFiles.h"

#include <algorithm>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

StaticLookup ResolveStaticFile(const fs::path& canonicalRoot, const std::string& requestPath, fs::path& file) {
  if (requestPath.empty() || requestPath.front() != '/') return StaticLookup::Refused;
  if (requestPath.find('\0') != std::string::npos || requestPath.find('\\') != std::string::npos) {
    return StaticLookup::Refused;
  }
  fs::path candidate = canonicalRoot;
  std::string_view rest(requestPath);
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
    if (segment.empty()) continue;
    if (segment.front() == '.') return StaticLookup::Refused;
    candidate /= fs::path(std::string(segment));
  }

  std::error_code error;
  if (fs::is_directory(candidate, error)) candidate /= "index.html";
  const fs::path resolved = fs::canonical(candidate, error);
  if (error) return StaticLookup::NotFound;
  const auto inside = std::mismatch(canonicalRoot.begin(), canonicalRoot.end(), resolved.begin(), resolved.end());
  if (inside.first != canonicalRoot.end() || inside.second == resolved.end()) return StaticLookup::Refused;
  if (!fs::is_regular_file(resolved, error)) return StaticLookup::NotFound;
  file = resolved;
  return StaticLookup::Found;
}

const char* ContentTypeFor(const fs::path& file) {
  struct Type {
    const char* extension;
    const char* contentType;
  };
  static const Type kTypes[] = {
      {".html", "text/html; charset=utf-8"}, {".htm", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},   {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"}, {".json", "application/json"},
      {".txt", "text/plain; charset=utf-8"}, {".svg", "image/svg+xml"},
      {".png", "image/png"},                 {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},               {".gif", "image/gif"},
      {".ico", "image/x-icon"},              {".webp", "image/webp"},
      {".woff", "font/woff"},                {".woff2", "font/woff2"},
      {".wasm", "application/wasm"},         {".map", "application/json"},
  };
  std::string extension = file.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  for (const Type& type : kTypes) {
    if (extension == type.extension) return type.contentType;
  }
  return "application/octet-stream";
}
