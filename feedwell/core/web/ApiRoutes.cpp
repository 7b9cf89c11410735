#include "feedwell/core/web/ApiRoutes.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "feedwell/controllers/BaseCNCController.h"
#include "feedwell/controllers/JobFile.h"
#include "feedwell/controllers/SettingsWrites.h"
#include "feedwell/core/ipc/JobName.h"
#include "feedwell/core/ipc/MachineStateMemory.h"
#include "feedwell/core/ipc/RemoteCommand.h"
#include "feedwell/core/logging/Logging.h"
#include "feedwell/core/web/NetworkInbox.h"
#include "feedwell/core/web/OwnHostNames.h"
#include "feedwell/core/web/StaticFiles.h"
#include "feedwell/core/web/ToolpathUpload.h"
#include "support/text/NumberText.h"
#include "support/text/StringHelpers.h"

using WebServerBase::HeaderValue;
using WebServerBase::Request;
using WebServerBase::Response;

namespace {

// Files up to this size go out in one piece; larger ones in blocks of it, each read once the one
// before has gone out, so that no more than one block is held.
constexpr std::size_t kFileBlock = 131072;

// Seconds after which a client may ask again when the state was busy or missing (the core tries to
// make a missing object again every second), or the jobs or commands before its own wait for the
// core (it takes them at its next tick).
constexpr int kRetryAfterBusy = 1;

// How long a command waits for the core to take it: one that has not gone out by then would go out
// late, and is withdrawn. The wait holds no thread of the server.
constexpr std::chrono::milliseconds kCommandWait{500};

constexpr const char* kPlainText = "text/plain; charset=utf-8";

// retryAfter: seconds after which the client may ask again (0: no such field).
void Answer(Response& response, const char* statusLine, std::string_view body = {},
            const char* contentType = nullptr, int retryAfter = 0) {
  response << "HTTP/1.1 " << statusLine << "\r\n";
  if (retryAfter > 0) response << "Retry-After: " << retryAfter << "\r\n";
  response << "Content-Length: " << body.size() << "\r\n";
  if (contentType != nullptr) response << "Content-Type: " << contentType << "\r\n";
  response << "\r\n" << body;
}

// The reason as a line of plain text, beginning with a capital letter.
std::string ReasonLine(std::string reason) {
  if (!reason.empty()) reason[0] = AsciiUpper(reason[0]);
  return reason + ".\n";
}

// The object is busy or missing for now; the reason says which, and why.
void AnswerUnavailable(Response& response, int retryAfter, const std::string& reason) {
  Answer(response, "503 Service Unavailable", ReasonLine(reason), kPlainText, retryAfter);
}

void AnswerInternalError(Response& response, const char* statusLine, const std::string& reason) {
  Answer(response, statusLine, ReasonLine(reason), kPlainText);
}

void AnswerBadRequest(Response& response) { Answer(response, "400 Bad Request"); }

// Why the machine, as the core sees it, takes no job now; empty when it may.
std::string MachineTakesNoJob(const MachineView& view) {
  if (view.Asleep) {
    return "The toolpath was not queued: the machine sleeps; a reset (\"ABORT!\" in Feedwell's window) wakes it.\n";
  }
  if (view.State == MachineStateKind::Alarm) {
    return "The toolpath was not queued: the machine is in Alarm; home it or unlock it ($X) first.\n";
  }
  return {};
}

// The job's copy, in the first place with room for it; nothing, with why not, when none has.
std::shared_ptr<const JobFile> CopyOf(const std::string& content, std::string& whyNot) {
  try {
    return MakeJobFile(content);
  } catch (const JobFile::CopyFailure& failure) {
    whyNot = failure.what();
  } catch (const std::bad_alloc&) {
    whyNot = "there is not enough memory for its copy";
  }
  return nullptr;
}

// The names of the commands, for a client that named none of them.
std::string CommandNames() {
  std::string names;
  for (const std::string_view name : RemoteCommandNames()) names += (names.empty() ? "" : ", ") + std::string(name);
  return names;
}

// The upload's job is one no machine may be sent: why, as the predicate of a sentence about it.
void AnswerRefused(Response& response, const std::string& why) {
  Answer(response, "422 Unprocessable Content", "The toolpath is refused: " + why + ".\n", kPlainText);
}

// A file of the web folder on its way out.
struct FileBlocks {
  std::ifstream Stream;
  std::uintmax_t Left = 0;
  std::string Name;
};

// Writes the next block of the file; while more is left, the rest follows once it has gone out.
void SendNextBlock(Response& response, const std::shared_ptr<FileBlocks>& file) {
  const auto count = static_cast<std::size_t>(std::min<std::uintmax_t>(file->Left, kFileBlock));
  std::vector<char> block(count);
  // A file that shrank while it was sent cannot keep the promised length: the answer is dropped.
  if (!file->Stream.read(block.data(), static_cast<std::streamsize>(count))) {
    throw std::runtime_error("cannot read " + file->Name);
  }
  response.write(block.data(), static_cast<std::streamsize>(count));
  file->Left -= count;
  if (file->Left > 0) response.Flush([file](Response& next) { SendNextBlock(next, file); });
}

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
  std::string text = AsciiLowerCopy(host);
  const std::string defaultPort = scheme == "https" ? ":443" : ":80";
  if (text.size() > defaultPort.size() && text.compare(text.size() - defaultPort.size(), defaultPort.size(), defaultPort) == 0) {
    text.resize(text.size() - defaultPort.size());
  }
  return text;
}

// What became of a command, as its answer says.
void AnswerCommand(Response& response, RemoteMotion motion, const NetworkInbox::Outcome& outcome) {
  switch (outcome.What) {
    case NetworkInbox::Outcome::Kind::WentOut: Answer(response, "200 OK"); return;
    case NetworkInbox::Outcome::Kind::Refused:
      Answer(response, "409 Conflict", RemoteMotionRefused(motion) + ": " + outcome.Why + ".\n", kPlainText);
      return;
    case NetworkInbox::Outcome::Kind::NotTaken:
      Answer(response, "409 Conflict",
             RemoteMotionRefused(motion) + ": Feedwell did not take it within half a second, and it does not go "
                                           "out later.\n",
             kPlainText);
      return;
    case NetworkInbox::Outcome::Kind::TooMany:
      Answer(response, "429 Too Many Requests",
             RemoteMotionRefused(motion) + ": the " + std::to_string(NetworkInbox::kMaxCommands) +
                 " commands sent before it still wait for Feedwell to judge them.\n",
             kPlainText, kRetryAfterBusy);
      return;
  }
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

int RefuseOtherSites(const Request& request) { return IsSameOriginRequest(request) ? 0 : 403; }

int RefuseOtherSitesAndHosts(const Request& request, unsigned short port) {
  if (!NamesThisMachine(HeaderValue(request.Header, "Host"), port)) return 403;
  return RefuseOtherSites(request);
}

void HandleToolpathUpload(Response& response, const Request& request, const ToolpathCheck* firmwareCheck,
                          const MachineView& view, NetworkInbox& inbox) {
  ToolpathUpload upload;
  if (!ParseToolpathUpload(HeaderValue(request.Header, "Content-Type"), request.Content, upload)) {
    AnswerBadRequest(response);
    return;
  }
  if (const auto refusal = JobNameRefusal(upload.Name)) {
    AnswerRefused(response, *refusal);
    return;
  }
  // From here on the name is shown (the answers below, the window, the log).
  upload.Name = NameFitToShow(upload.Name);
  if (upload.Content.size() > MaxToolpathBytes(upload.Name)) {
    Answer(response, "413 Payload Too Large", TooLargeText(upload), kPlainText);
    return;
  }
  // Refused here, the program that uploaded learns why; refused once taken, only the window would.
  std::optional<JobRefusal> refusal = BaseCNCController::CheckAnyToolpath(upload.Content);
  // The controller's check refuses its firmware's settings writes; without one, every firmware's.
  if (!refusal) {
    refusal = firmwareCheck != nullptr && *firmwareCheck ? (*firmwareCheck)(upload.Content)
                                                         : FindAnySettingsWrite(upload.Content);
  }
  if (refusal) {
    AnswerRefused(response, refusal->Describe());
    return;
  }
  const std::string busy = MachineTakesNoJob(view);
  if (!busy.empty()) {
    Answer(response, "409 Conflict", busy, kPlainText);
    return;
  }
  // The room for the job's copy is taken by making the copy, which is the one the job uses.
  std::string noRoom;
  std::shared_ptr<const JobFile> copy = CopyOf(upload.Content, noRoom);
  if (!copy) {
    Answer(response, "507 Insufficient Storage", "The toolpath was not queued: " + noRoom + ".\n", kPlainText);
    return;
  }
  const std::string place = copy->Place();
  const auto size = copy->Size();
  if (!inbox.PutJob({upload.Name, std::move(copy)})) {
    AnswerUnavailable(response, kRetryAfterBusy,
                      "the " + std::to_string(NetworkInbox::kMaxJobs) +
                          " jobs sent before it still wait for Feedwell to take them");
    return;
  }
  if (auto log = GetLogger("WebServer").lock()) {
    log->info("Toolpath {} taken from the HTTP API, sent from {}: {} bytes, kept in {}", upload.Name, request.Client,
              size, place);
  }
  Answer(response, "200 OK");
}

void HandleCommandPost(Response& response, const Request& request, NetworkInbox& inbox) {
  constexpr std::string_view kJson = "application/json";
  if (HeaderValue(request.Header, "Content-Type").compare(0, kJson.size(), kJson) != 0) {
    AnswerBadRequest(response);
    return;
  }
  std::string json;
  std::copy_if(request.Content.begin(), request.Content.end(), std::back_inserter(json),
               [](char c) { return c != '\n'; });
  std::string whyNot;
  const auto name = RemoteCommandName(json, whyNot);
  if (!name) {
    Answer(response, "400 Bad Request", "The command was not carried out: it is a text " + whyNot + ".\n", kPlainText);
    return;
  }
  const auto motion = RemoteMotionNamed(*name);
  if (!motion) {
    Answer(response, "400 Bad Request",
           "The command was not carried out: Feedwell knows no command named \"" + NameFitToShow(*name) +
               "\" (only " + CommandNames() + ").\n",
           kPlainText);
    return;
  }
  // Withdrawn at the bound unless the core has taken it by then, when its verdict is coming.
  const auto ticket = std::make_shared<NetworkInbox::Ticket>();
  const Response::Completion completion =
      response.Await(kCommandWait, [&inbox, ticket] { inbox.Withdraw(*ticket); });
  *ticket = inbox.Ask(*motion, std::move(json), [completion, motion = *motion](const NetworkInbox::Outcome& outcome) {
    completion.Answer([motion, outcome](Response& answer) { AnswerCommand(answer, motion, outcome); });
  });
}

void HandleStatusGet(Response& response, const Request&) {
  MachineState state;
  std::string whyNot;
  switch (ReadMachineState(state, whyNot)) {
    case StateReadResult::Read: break;
    case StateReadResult::Busy:
      // A lock left taken, while another program keeps the state open, keeps it so until the state
      // is made anew; what this process publishes is the state all the same.
      if (OwnMachineState(state)) break;
      AnswerUnavailable(response, kRetryAfterBusy, "the machine state stayed locked");
      return;
    case StateReadResult::Unavailable: AnswerUnavailable(response, kRetryAfterBusy, whyNot); return;
    case StateReadResult::Failed: AnswerInternalError(response, "500 Internal Error", whyNot); return;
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
  auto blocks = std::make_shared<FileBlocks>();
  blocks->Stream.open(file, std::ios::binary);
  blocks->Name = file.string();
  std::error_code error;
  blocks->Left = std::filesystem::file_size(file, error);
  if (!blocks->Stream || error) {
    Answer(response, "404 Not Found", "Not found\n", "text/plain");
    return;
  }
  response << "HTTP/1.1 200 OK\r\nContent-Length: " << blocks->Left << "\r\nContent-Type: " << ContentTypeFor(file)
           << "\r\n\r\n";
  SendNextBlock(response, blocks);
}
