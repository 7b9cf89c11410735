#pragma once
// Maps a request target onto a file of the web folder. The query is not part of the name, and
// percent escapes are decoded before anything is checked. Nothing outside the folder is ever
// reached: the decoded path must begin with "/", no segment may begin with "." (so neither ".."
// nor "." nor hidden files), NUL and backslashes are refused, and the resolved file, links
// followed, must lie inside the folder's canonical path and be a regular file.

#include <filesystem>
#include <string>

enum class StaticLookup { Found, Refused, NotFound };

// canonicalRoot: the web folder as std::filesystem::canonical gives it. A path naming a folder
// serves that folder's "index.html".
StaticLookup ResolveStaticFile(const std::filesystem::path& canonicalRoot, const std::string& requestTarget,
                               std::filesystem::path& file);

// The Content-Type for a file, by its extension; application/octet-stream when unknown.
const char* ContentTypeFor(const std::filesystem::path& file);
