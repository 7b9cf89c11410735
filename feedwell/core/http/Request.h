#pragma once
// One request as a handler sees it: the parsed head, the whole body and the match of the route
// pattern on the path.

#include <regex>
#include <string>

#include "feedwell/core/http/RequestHead.h"

namespace WebServerBase {

struct Request : RequestHead {
  // Exactly the Content-Length bytes of the body; bytes that followed them stay with the
  // connection for the next request.
  std::string Content;
  // Refers into Path, which therefore is not changed once the route has matched.
  std::smatch PathMatch;
  // The address of the client that sent it ("127.0.0.1").
  std::string Client;
};

}  // namespace WebServerBase
