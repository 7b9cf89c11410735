/*
 * Turns a request target into a file under the web root and picks its content type. The target is
 * decoded once, checked segment by segment while the path is built, then resolved on disk and
 * compared with the root again, because links only show where they lead after resolving. The
 * caller's file is set only when the result is Found.
 */
#include "feedwell/core/web/StaticFiles.h"

#include <algorithm>
#include <string_view>
#include <system_error>

#include "support/text/StringHelpers.h"

namespace fs = std::filesystem;

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path of a request target: the query cut off, every %XX decoded. False for a broken escape.
bool DecodedPath(std::string_view target, std::string& path) {
  // The query is cut before decoding, so an escaped "%3F" stays part of the name.
  target = target.substr(0, target.find('?'));
  path.clear();
  for (std::size_t i = 0; i < target.size(); ++i) {
    if (target[i] != '%') {
      path += target[i];
      continue;
    }
    // Both digits must be there: "%41" gives 4 * 16 + 1 = 65, "A", while "%4" at the end is
    // refused. Decoded text is not decoded again, so "%252e" becomes a literal "%2e".
    const int high = i + 2 < target.size() ? HexDigit(target[i + 1]) : -1;
    const int low = high < 0 ? -1 : HexDigit(target[i + 2]);
    if (low < 0) return false;
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

}  // namespace

StaticLookup ResolveStaticFile(const fs::path& canonicalRoot, const std::string& requestTarget, fs::path& file) {
  std::string requestPath;
  if (!DecodedPath(requestTarget, requestPath)) return StaticLookup::Refused;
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
    // Doubled and trailing slashes count for nothing, and "/" alone leaves the root itself.
    if (segment.empty()) continue;
    if (segment.front() == '.') return StaticLookup::Refused;
    // A segment holds no slash, so it is appended; an absolute path would replace the root here.
    candidate /= fs::path(std::string(segment));
  }

  std::error_code error;
  if (fs::is_directory(candidate, error)) candidate /= "index.html";
  // Needs the file to exist, so a missing one, or a folder without an index page, ends as
  // NotFound.
  const fs::path resolved = fs::canonical(candidate, error);
  if (error) return StaticLookup::NotFound;
  // Compares whole path components, not characters: with the root /srv/web, a file in /srv/web2
  // differs at the last root component and is refused.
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
  // Only the last extension counts, in either case: "app.js.map" is looked up as ".map", "A.HTML"
  // as ".html".
  const std::string extension = AsciiLowerCopy(file.extension().string());
  for (const Type& type : kTypes) {
    if (extension == type.extension) return type.contentType;
  }
  return "application/octet-stream";
}
