#pragma once
// The handlers of Feedwell's HTTP API. They never touch the application core or a window: jobs and
// commands go into the interprocess message queue, the status comes from the shared machine state,
// files from the web folder. Every answer carries a Content-Length.

#include <chrono>
#include <filesystem>

#include "feedwell/controllers/ToolpathCheck.h"
#include "feedwell/core/ipc/RemoteCommand.h"
#include "feedwell/core/http/Request.h"
#include "feedwell/core/http/Response.h"

// A form upload of a job file; queued as "DATA", the job name (fit to show, NameFitToShow) and the
// file's bytes. A name that JobNameRefusal refuses, a file that no machine takes
// (BaseCNCController::CheckAnyToolpath), that firmwareCheck refuses when it is given (the
// controller's, which refuses its firmware's settings writes too), or without it that writes or
// restores the settings in any firmware's forms (FindAnySettingsWrite), is answered 422 with the
// reason as plain text, and nothing is queued; a file larger than its message leaves room for
// (MaxToolpathBytes) is answered 413 with the limit.
// While the published machine state shows that the machine takes no job (it sleeps, or waits in
// Alarm), the upload is answered 409 with the reason, and nothing is queued. The queue is
// waited for queueWait at the most, for its lock and for room: a queue that stays full or busy, or
// that cannot be used for now (it could not be made anew, /dev/shm has no room), is answered 503
// with Retry-After and the reason as plain text; another failure 500 with the reason.
// An upload that no place can hold a copy of now (JobFile::RoomRefusal) is answered 507 with the
// reason as plain text, and nothing is queued.
void HandleToolpathUpload(WebServerBase::Response& response, const WebServerBase::Request& request,
                          std::chrono::milliseconds queueWait, const ToolpathCheck* firmwareCheck);
// A JSON command; queued as "COMMAND" and the body with its line feeds removed, answered as an
// upload is. A command that the machine, as the core last saw it (view), cannot take at once
// (RemoteMotionRefusal) is refused with "409 Conflict" and the reason as plain text, and nothing
// is queued.
void HandleCommandPost(WebServerBase::Response& response, const WebServerBase::Request& request,
                       std::chrono::milliseconds queueWait, const MachineView& view);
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
