#include "feedwell/core/http/Response.h"

#include <locale>

namespace WebServerBase {

Response::Response(ResponseSink& sink) : std::ostream(nullptr), sink_(sink) {
  rdbuf(&buffer_);
  // Lengths and numbers in an answer never take the desktop's digit grouping or decimal comma.
  imbue(std::locale::classic());
}

void Response::Flush() {
  const std::string data = TakeUnsent();
  if (data.empty()) return;
  sent_ = true;
  sink_.Write(data);
}

std::string Response::TakeUnsent() {
  std::string data = buffer_.str();
  buffer_.str(std::string());
  return data;
}

}  // namespace WebServerBase
