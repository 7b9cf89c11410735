#include "feedwell/core/web/WebInterface.h"

#include <mutex>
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

// The API's handlers take the request itself, not its shared holder.
template <typename Handler>
WebServerBase::ResourceFunction Route(Handler handler) {
  return [handler = std::move(handler)](Response& response, std::shared_ptr<Request> request) {
    handler(response, *request);
  };
}

WebServerBase::ServerSettings ServerSettingsFor(const WebInterfaceSettings& settings) {
  WebServerBase::ServerSettings server;
  server.Address = settings.Address;
  server.Port = settings.Port;
  server.ThreadPoolSize = 4;
  server.TimeoutRequest = settings.TimeoutRequest;
  server.TimeoutAnswer = settings.TimeoutAnswer;
  return server;
}

}  // namespace

struct WebInterface::Impl {
  explicit Impl(const WebInterfaceSettings& settings) : Server(ServerSettingsFor(settings)) {}

  // The upload's handler holds the check it took for as long as it runs; a new one replaces it for
  // the uploads that follow.
  std::shared_ptr<const ToolpathCheck> Check() const {
    std::lock_guard<std::mutex> lock(CoreMutex);
    return FirmwareCheck;
  }

  MachineView View() const {
    std::lock_guard<std::mutex> lock(CoreMutex);
    return Machine;
  }

  // Guards what the core hands over: the check and the view.
  mutable std::mutex CoreMutex;
  std::shared_ptr<const ToolpathCheck> FirmwareCheck;
  MachineView Machine;
  // What the server's threads hand the core; it outlives the server's threads.
  NetworkInbox Inbox;
  WebServerBase::Server Server;
  std::thread Thread;
};

WebInterface::WebInterface(const WebInterfaceSettings& settings) : impl_(std::make_unique<Impl>(settings)) {
  const fs::path root = CanonicalWebRoot(settings.WebFolder);
  auto& server = impl_->Server;
  const unsigned short port = server.Port();
  const auto changing = [port](const Request& request) { return RefuseOtherSitesAndHosts(request, port); };
  Impl* impl = impl_.get();
  server.Resource("^/api/toolpath$", "POST", Route([impl](Response& r, const Request& q) {
                       HandleToolpathUpload(r, q, impl->Check().get(), impl->View(), impl->Inbox);
                     }),
                     kMaxUploadContent, changing);
  server.Resource("^/api/command$", "POST",
                     Route([impl](Response& r, const Request& q) { HandleCommandPost(r, q, impl->Inbox); }),
                     WebServerBase::kDefaultMaxContent, changing);
  server.Resource("^/api/status$", "GET", Route(HandleStatusGet), WebServerBase::kDefaultMaxContent,
                     RefuseOtherSites);
  server.Resource("^/info$", "GET", Route(HandleInfoGet), WebServerBase::kDefaultMaxContent, RefuseOtherSites);
  server.DefaultResource("GET", Route([root](Response& r, const Request& q) { HandleStaticFile(r, q, root); }),
                            WebServerBase::kDefaultMaxContent, RefuseOtherSites);
  impl_->Thread = std::thread([&server] { server.Start(); });
}

WebInterface::~WebInterface() {
  // The commands that wait are answered at once: no tick of the core takes them any more.
  impl_->Inbox.Close();
  impl_->Server.Stop();
  if (impl_->Thread.joinable()) impl_->Thread.join();
}

unsigned short WebInterface::Port() const { return impl_->Server.Port(); }

void WebInterface::SetToolpathCheck(ToolpathCheck check) {
  auto shared = check ? std::make_shared<const ToolpathCheck>(std::move(check)) : nullptr;
  std::lock_guard<std::mutex> lock(impl_->CoreMutex);
  impl_->FirmwareCheck = std::move(shared);
}

void WebInterface::SetMachineView(const MachineView& view) {
  std::lock_guard<std::mutex> lock(impl_->CoreMutex);
  impl_->Machine = view;
}

std::vector<NetworkInbox::Job> WebInterface::TakeJobs() { return impl_->Inbox.TakeJobs(); }

void WebInterface::JudgeCommands(const NetworkInbox::Judge& judge) { impl_->Inbox.JudgeCommands(judge); }
