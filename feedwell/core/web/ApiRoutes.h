#pragma once
// The handlers of Feedwell's HTTP API. They never touch the application core or a window: jobs and
// commands are handed to the core through the inbox (NetworkInbox), the status comes from the
// shared machine state, files from the web folder. Every answer carries a Content-Length.

#include <cstddef>
#include <filesystem>

#include "feedwell/controllers/ToolpathCheck.h"
#include "feedwell/core/ipc/RemoteCommand.h"
#include "feedwell/core/http/Request.h"
#include "feedwell/core/http/Response.h"
#include "feedwell/core/web/NetworkInbox.h"

// A form upload of a job file. A name that JobNameRefusal refuses, a file that no machine takes
// (BaseCNCController::CheckAnyToolpath), that firmwareCheck refuses when it is given (the
// controller's, which refuses its firmware's settings writes too), or without it that writes or
// restores the settings in any firmware's forms (FindAnySettingsWrite), is answered 422 with the
// reason as plain text; a file larger than the queue's message leaves room for (MaxToolpathBytes)
// is answered 413 with the limit. While the machine, as the core last saw it (view), takes no job
// (it sleeps, or waits in Alarm), the upload is answered 409 with the reason. Otherwise the job's
// copy is made (JobFile), in the first place with room for it, and handed to the core with its
// name (fit to show, NameFitToShow), and the log says so: 200. No place with room for the copy: 507
// with the reason; the jobs before it still waiting for the core (NetworkInbox::kMaxJobs): 503 with
// Retry-After. Whatever is refused is not handed on.
void HandleToolpathUpload(WebServerBase::Response& response, const WebServerBase::Request& request,
                          const ToolpathCheck* firmwareCheck, const MachineView& view, NetworkInbox& inbox);
// A JSON command (its body with its line feeds removed), which the core judges and carries out at
// its next tick, on the machine as it is then: 200 once it went out to the machine; 409 with the
// reason as plain text when the machine cannot take it at once (RemoteMotionRefusal), or when the
// core did not take it within half a second (it is withdrawn: nothing of it goes out later); 429
// with Retry-After and the reason while NetworkInbox::kMaxCommands wait for the core already. The
// answer is awaited holding no thread of the server. A text that is no command, or names none that
// Feedwell knows, is answered 400 with the reason.
void HandleCommandPost(WebServerBase::Response& response, const WebServerBase::Request& request, NetworkInbox& inbox);
// The machine position from the shared machine state, as JSON; while that stays locked, from the
// state that this process publishes (OwnMachineState), when it publishes one. A state that stays
// locked otherwise, or that cannot be used for now (it could not be made anew), is answered 503
// with Retry-After and the reason as plain text; another failure 500 with the reason.
void HandleStatusGet(WebServerBase::Response& response, const WebServerBase::Request& request);
// A page that shows the request back, escaped.
void HandleInfoGet(WebServerBase::Response& response, const WebServerBase::Request& request);
// A file of the web folder.
void HandleStaticFile(WebServerBase::Response& response, const WebServerBase::Request& request,
                      const std::filesystem::path& canonicalWebRoot);

// False when the request comes from a page of another site (its Origin names another host than
// its Host field), so that a web page cannot drive the machine from the operator's browser.
bool IsSameOriginRequest(const WebServerBase::Request& request);

// The checks of a request's head, before its body is read (0: go on; else the refusal's status).
// Every route refuses pages of another site. The routes that change anything also refuse a Host
// that is not one of this machine's own names with the server's port: a page whose host name an
// attacker has pointed at this machine (DNS rebinding) is same-origin with itself.
int RefuseOtherSites(const WebServerBase::Request& request);
int RefuseOtherSitesAndHosts(const WebServerBase::Request& request, unsigned short port);

// Largest body of an upload: a whole 5 MiB job and its form framing.
constexpr std::size_t kMaxUploadContent = 5242880 + 64 * 1024;
