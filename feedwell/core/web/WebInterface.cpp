#include "feedwell/core/web/WebInterface.h"

#include <system_error>
#include <thread>
#include <utility>

#include "feedwell/core/http/Server.h"
#include "feedwell/core/web/ApiRoutes.h"
#include "platform/folders/XdgFolders.h"

namespace fs = std::filesystem;
using WebServerBase::Request;
using WebServerBase::Response;

namespace {

fs::path CanonicalWebRoot(const fs::path& configured) {
  fs::path folder = configured;
  if (folder.empty()) folder = fs::path(platform::ExecutablePath()).parent_path() / ".." / "web";
  std::error_code error;
  fs::path canonical = fs::canonical(folder, error);
  // A missing folder serves nothing; requests for files then find none.
  return error ? folder.lexically_normal() : canonical;
}

// Every route refuses requests that a page of another site makes.
template <typename Handler>
WebServerBase::ResourceFunction SameOriginOnly(Handler handler) {
  return [handler = std::move(handler)](Response& response, std::shared_ptr<Request> request) {
    if (!IsSameOriginRequest(*request)) {
      AnswerForbidden(response);
      return;
    }
    handler(response, *request);
  };
}

WebServerBase::ServerSettings ServerSettingsFor(const WebInterfaceSettings& settings) {
  WebServerBase::ServerSettings server;
  server.Address = settings.Address;
  server.Port = settings.Port;
  server.ThreadPoolSize = 4;
  server.TimeoutRequest = settings.TimeoutRequest;
  server.TimeoutContent = settings.TimeoutContent;
  return server;
}

}  // namespace

struct WebInterface::Impl {
  explicit Impl(const WebInterfaceSettings& settings) : Server(ServerSettingsFor(settings)) {}

  WebServerBase::Server Server;
  std::thread Thread;
};

WebInterface::WebInterface(const WebInterfaceSettings& settings) : impl_(std::make_unique<Impl>(settings)) {
  const auto wait = settings.QueueWait;
  const fs::path root = CanonicalWebRoot(settings.WebFolder);
  auto& server = impl_->Server;
  server.AddResource("^/api/toolpath$", "POST",
                     SameOriginOnly([wait](Response& r, const Request& q) { HandleToolpathUpload(r, q, wait); }),
                     kMaxUploadContent);
  server.AddResource("^/api/command$", "POST",
                     SameOriginOnly([wait](Response& r, const Request& q) { HandleCommandPost(r, q, wait); }));
  server.AddResource("^/api/status$", "GET", SameOriginOnly(HandleStatusGet));
  server.AddResource("^/info$", "GET", SameOriginOnly(HandleInfoGet));
  server.SetDefaultResource("GET",
                            SameOriginOnly([root](Response& r, const Request& q) { HandleStaticFile(r, q, root); }));
  impl_->Thread = std::thread([&server] { server.Start(); });
}

WebInterface::~WebInterface() {
  impl_->Server.Stop();
  if (impl_->Thread.joinable()) impl_->Thread.join();
}

unsigned short WebInterface::Port() const { return impl_->Server.Port(); }
