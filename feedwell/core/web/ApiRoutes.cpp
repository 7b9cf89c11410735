#include "feedwell/core/web/ApiRoutes.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "feedwell/core/ipc/MachineStateMemory.h"
#include "feedwell/core/ipc/MessageQueue.h"
#include "feedwell/core/web/StaticFiles.h"
#include "feedwell/core/web/ToolpathUpload.h"
#include "support/text/NumberText.h"

using WebServerBase::HeaderValue;
using WebServerBase::Request;
using WebServerBase::Response;

namespace {

// Files up to this size go out in one piece; larger ones in blocks of it, each sent before the
// next is read, so that no more than one block is held.
constexpr std::size_t kFileBlock = 131072;

void Answer(Response& response, const char* statusLine, std::string_view body = {},
            const char* contentType = nullptr) {
  response << "HTTP/1.1 " << statusLine << "\r\nContent-Length: " << body.size() << "\r\n";
  if (contentType != nullptr) response << "Content-Type: " << contentType << "\r\n";
  response << "\r\n" << body;
}

void AnswerQueued(Response& response, QueueSendResult result) {
  switch (result) {
    case QueueSendResult::Sent: Answer(response, "200 OK"); break;
    case QueueSendResult::Full: Answer(response, "503 Service Unavailable"); break;
    case QueueSendResult::TooLarge: Answer(response, "413 Payload Too Large"); break;
    case QueueSendResult::Failed: Answer(response, "500 Internal error"); break;
  }
}

void AnswerBadRequest(Response& response) { Answer(response, "400 Bad Request"); }

// As printf's "%.17g" writes it, whatever the process locale.
std::string GeneralNumber(double value) { return FormatSignificant(value, 17); }

std::string EscapeHtml(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&#39;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

// "host[:port]" of an origin or a Host field, lower-cased, without the default port of the scheme.
std::string NormalHost(std::string_view host, std::string_view scheme) {
  std::string text(host);
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  const std::string defaultPort = scheme == "https" ? ":443" : ":80";
  if (text.size() > defaultPort.size() && text.compare(text.size() - defaultPort.size(), defaultPort.size(), defaultPort) == 0) {
    text.resize(text.size() - defaultPort.size());
  }
  return text;
}

}  // namespace

bool IsSameOriginRequest(const Request& request) {
  const auto origin = request.Header.find("Origin");
  if (origin == request.Header.end()) return true;
  const std::string_view value = origin->second;
  const auto separator = value.find("://");
  if (separator == std::string_view::npos) return false;  // "null" and anything unreadable
  const std::string_view scheme = value.substr(0, separator);
  const std::string_view host = value.substr(separator + 3);
  const std::string& requestHost = HeaderValue(request.Header, "Host");
  if (host.empty() || requestHost.empty() || host.find('/') != std::string_view::npos) return false;
  return NormalHost(host, scheme) == NormalHost(requestHost, scheme);
}

void AnswerForbidden(Response& response) { Answer(response, "403 Forbidden", "Forbidden\n", "text/plain"); }

void HandleToolpathUpload(Response& response, const Request& request, std::chrono::milliseconds queueWait) {
  ToolpathUpload upload;
  if (!ParseToolpathUpload(HeaderValue(request.Header, "Content-Type"), request.Content, upload)) {
    AnswerBadRequest(response);
    return;
  }
  std::string message;
  message.reserve(6 + upload.Name.size() + upload.Content.size());
  message.append("DATA\n").append(upload.Name).append("\n").append(upload.Content);
  AnswerQueued(response, SendQueueMessage(message, queueWait));
}

void HandleCommandPost(Response& response, const Request& request, std::chrono::milliseconds queueWait) {
  constexpr std::string_view kJson = "application/json";
  if (HeaderValue(request.Header, "Content-Type").compare(0, kJson.size(), kJson) != 0) {
    AnswerBadRequest(response);
    return;
  }
  std::string message = "COMMAND\n";
  std::copy_if(request.Content.begin(), request.Content.end(), std::back_inserter(message),
               [](char c) { return c != '\n'; });
  AnswerQueued(response, SendQueueMessage(message, queueWait));
}

void HandleStatusGet(Response& response, const Request&) {
  MachineState state;
  if (!ReadMachineState(state)) {
    Answer(response, "500 Internal Error");
    return;
  }
  const geVector3& position = state.MachinePosition;
  const std::string body = "{\n    \"x\": \"" + GeneralNumber(position.x) + "\",\n    \"y\": \"" +
                           GeneralNumber(position.y) + "\",\n    \"z\": \"" + GeneralNumber(position.z) + "\"\n}\n";
  Answer(response, "200 OK", body, "application/json");
}

void HandleInfoGet(Response& response, const Request& request) {
  std::string body = "<h1>Request:</h1>" + EscapeHtml(request.Method) + " " + EscapeHtml(request.Path) +
                     " HTTP/" + EscapeHtml(request.HttpVersion) + "<br>";
  for (const auto& [name, value] : request.Header) {
    body += EscapeHtml(name) + ": " + EscapeHtml(value) + "<br>";
  }
  Answer(response, "200 OK", body, "text/html; charset=utf-8");
}

void HandleStaticFile(Response& response, const Request& request, const std::filesystem::path& canonicalWebRoot) {
  std::filesystem::path file;
  switch (ResolveStaticFile(canonicalWebRoot, request.Path, file)) {
    case StaticLookup::Refused: Answer(response, "400 Bad Request", "Bad request\n", "text/plain"); return;
    case StaticLookup::NotFound: Answer(response, "404 Not Found", "Not found\n", "text/plain"); return;
    case StaticLookup::Found: break;
  }
  std::ifstream stream(file, std::ios::binary);
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  if (!stream || error) {
    Answer(response, "404 Not Found", "Not found\n", "text/plain");
    return;
  }
  response << "HTTP/1.1 200 OK\r\nContent-Length: " << size << "\r\nContent-Type: " << ContentTypeFor(file)
           << "\r\n\r\n";
  std::vector<char> block(static_cast<std::size_t>(std::min<std::uintmax_t>(size, kFileBlock)));
  for (std::uintmax_t left = size; left > 0;) {
    const auto count = static_cast<std::streamsize>(std::min<std::uintmax_t>(left, block.size()));
    // A file that shrank while it was sent cannot keep the promised length: the answer is dropped.
    if (!stream.read(block.data(), count)) throw std::runtime_error("cannot read " + file.string());
    response.write(block.data(), count);
    left -= static_cast<std::uintmax_t>(count);
    if (size > kFileBlock) response.Flush();
  }
}
