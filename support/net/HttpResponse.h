#pragma once
// Reads status codes, headers and JSON bodies out of raw HTTP/1.1 response texts.

#include <string>

#include "support/net/HttpRequest.h"

namespace nut {

// The code of the first line that begins with "HTTP/" (any case); false when there is none, when it
// has fewer than two space-separated fields or when the second is no integer (logged at debug level
// on the logger "HttpUtils"). The code is 0 whenever the result is false.
bool ParseStatusLine(const std::string& response, int& code);
bool IsStatusOk(const std::string& response);

// The head's "name: value" lines with lower-cased, trimmed names; a repeated name keeps its first value.
HeaderMap ParseHeaderLines(const std::string& response);
bool IsChunked(const HeaderMap& headers);

// The body's JSON text, its lines trimmed and joined from the first line that begins with '[' or '{';
// a chunked body is decoded by its chunk sizes first. Empty when there is none or the chunks are malformed.
std::string ExtractJsonBody(const std::string& response);

}  // namespace nut
