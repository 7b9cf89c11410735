#include "feedwell/core/http/Response.h"

#include <locale>
#include <utility>

namespace WebServerBase {

Response::Response() : std::ostream(nullptr) {
  rdbuf(&buffer_);
  // Lengths and numbers in an answer never take the desktop's digit grouping or decimal comma.
  imbue(std::locale::classic());
}

void Response::Flush(NextPart next) { next_ = std::move(next); }

std::string Response::TakeUnsent() {
  std::string data = buffer_.str();
  buffer_.str(std::string());
  return data;
}

Response::NextPart Response::TakeNextPart() { return std::exchange(next_, NextPart()); }

void Response::Clear() {
  buffer_.str(std::string());
  next_ = NextPart();
  clear();
}

}  // namespace WebServerBase
