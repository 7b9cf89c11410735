/*
 * Builds a JSON report on the machine's OpenGL, operating system and processor and posts it to a
 * server. The constructor starts logging, installs the crash handlers and tries to make a current
 * EGL context; CollectInfo then fills report_, which SendReport sends as it stands, so collecting
 * comes first. Detection failures gather in errors_, and UpdateErrors copies them into the report.
 * An error added after that needs another UpdateErrors to be sent. The abort and pure-call
 * handlers at the end log the event and end the process.
 */
#include "glaskin/GLDetector.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <utility>

#include "foundation/logging/LoggingConfig.h"
#include "foundation/logging/utLogging.h"
#include "glaskin/CrashReporter.h"
#include "glaskin/GlaskinIdentity.h"
#include "glaskin/SecureRequestSender.h"
#include "glaskin/utMD5.h"
#include "platform/crash/CrashReporterThread.h"
#include "platform/crash/CrashSignals.h"
#include "platform/system/SystemFacts.h"
#include "support/net/HttpRequest.h"
#include "support/net/Url.h"
#include "support/text/StringHelpers.h"

namespace {

using glaskin::kLogCategory;

const std::int32_t kInfo = 2;
const std::int32_t kError = 4;
// glGetError reports one flag per call; a driver never holds more than a few.
const int kMaxPendingErrors = 32;

// Mesa's software rasterisers: the generic implementation, not an accelerated one.
bool IsSoftwareRenderer(const std::string& renderer) {
  for (const char* name : {"llvmpipe", "softpipe", "swrast"}) {
    // The name is sought anywhere in the text, as drivers add details around it: "llvmpipe (LLVM,
    // 256 bits)" matches.
    if (renderer.find(name) != std::string::npos) return true;
  }
  return false;
}

// The leading number of the text as std::stod reads it, independent of the locale; false with the
// message std::stod would throw.
bool ReadLeadingNumber(const std::string& text, int& number, std::string& message) {
  // std::from_chars does not skip white space as std::stod does, so it is skipped here. Text of
  // nothing but white space becomes an empty range and fails as an invalid argument.
  const std::size_t start = text.find_first_not_of(kAsciiWhiteSpace);
  const char* begin = text.data() + (start == std::string::npos ? text.size() : start);
  double value = 0;
  const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
  if (error == std::errc::invalid_argument) {
    message = "invalid stod argument";
    return false;
  }
  // Converting a double outside int's range is undefined, so it is refused first. The bounds allow
  // for truncation: 2147483647.5 passes and becomes 2147483647, while 2147483648 is refused.
  if (error == std::errc::result_out_of_range || !std::isfinite(value) || value <= INT_MIN - 1.0 ||
      value >= INT_MAX + 1.0) {
    message = "stod argument out of range";
    return false;
  }
  number = static_cast<int>(value);
  return true;
}

// Reads up to the first character that is not part of the number: "6.0 Mesa" gives 6. Text without
// a leading number, or with one too large for int, gives 0.
int LeadingDigits(const std::string& text) {
  int number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc() ? number : 0;
}

}  // namespace

GLDetector::GLDetector(std::string productType, const FilePath& logFolder) : productType_(std::move(productType)) {
  LoggingConfig config;
  config.folder = logFolder;
  config.pattern = "debug_{}";
  config.console = false;
  // Logging comes first, because the steps below write to the log and ask for its file.
  utSetupLogging(config);
  utLogTextToCategory(kLogCategory, kInfo, "Starting GL / System detection.");
  InstallCrashHandlers();
  const FilePath logFile = utGetLogFilePath();
  // Has an effect only if CrashReporter::Init has already made a sender.
  if (!logFile.IsEmpty()) CrashReporter::SendAdditionalFile(logFile);
  CreateContext();
}

GLDetector::~GLDetector() {
  context_.Release();
  utDestroyLogging();
}

// Each step needs the one before it, except that a missing config is recorded and passed over.
// contextCurrent_ is set only once all the required steps have succeeded, and it is what permits
// the OpenGL queries later.
void GLDetector::CreateContext() {
  platform::EglContext::Failure failure;
  if (!context_.OpenDisplay(failure)) return RecordFailure(failure);
  // Where the driver allows it, a context can be made without a config.
  if (!context_.ChooseConfig(failure)) RecordFailure(failure);
  if (!context_.CreateContext(failure)) return RecordFailure(failure);
  if (!context_.MakeCurrent(failure)) return RecordFailure(failure);
  contextCurrent_ = true;
  const unsigned char* renderer = context_.Gl().GetString(GL_RENDERER);
  // Without a renderer text both flags end up false; with one, exactly one of them is true.
  generic_ = renderer && IsSoftwareRenderer(reinterpret_cast<const char*>(renderer));
  accelerated_ = renderer && !generic_;
}

void GLDetector::RecordFailure(const platform::EglContext::Failure& failure) {
  errors_.push_back({failure.code, failure.step});
}

void GLDetector::AddError(const std::string& message, const std::string& context) {
  // Code 0 marks an error that has no EGL or OpenGL code of its own.
  errors_.push_back({0, context + " - " + message});
}

void GLDetector::CollectInfo(const ut::JsonPropertyMap& extra) {
  report_.Set("format", 1);
  report_.Set("productType", productType_);
  report_.Set("productVersion", GetProductVersion());
  report_.Set("productArch", GetProductArch());
  report_.Set("clientId", GetClientId());
  if (contextCurrent_) CollectGLInfo();
  CollectOSInfo();
  CollectCpuInfo();
  // Comes after the OpenGL queries, which may add to errors_, so that their failures are in the
  // report.
  UpdateErrors();
  // The prefix keeps the caller's members apart from the report's own: an extra "format" arrives
  // as "md_format".
  report_.MergeWithPrefix(extra, "md_");
}

void GLDetector::CollectGLInfo() {
  if (!contextCurrent_) return;
  // The version comes first: the shading languages depend on it.
  report_.Set("gl_version", GetVersion());
  report_.Set("gl_vendor", GetGLString(GL_VENDOR, "GL_VENDOR"));
  report_.Set("gl_renderer", GetGLString(GL_RENDERER, "GL_RENDERER"));
  report_.Set("gl_extensions", GetExtensions());
  report_.Set("gl_ShadingLanguage", GetShadingLanguages());
  report_.Set("window_accelerated", accelerated_);
  report_.Set("window_generic", generic_);
}

void GLDetector::CollectOSInfo() {
  const platform::OsVersion version = platform::ReadOsVersion();
  report_.Set("os_name", "Linux");
  report_.Set("os_version_major", version.major);
  report_.Set("os_version_minor", version.minor);
  report_.Set("os_build_number", version.build);
}

void GLDetector::CollectCpuInfo() {
  report_.Set("cpu_cores", platform::LogicalProcessorCount());
  report_.Set("cpu_architecture", platform::ProcessorArchitectureName());
}

void GLDetector::UpdateErrors() { report_.Set("errors", GetErrorList()); }

// Clears errors left by earlier calls, so that the next GetError speaks for the query that
// follows. The bound stops the loop if the driver keeps returning an error, as can happen without
// a usable context.
void GLDetector::DrainGlErrors() {
  for (int i = 0; i < kMaxPendingErrors && context_.Gl().GetError() != GL_NO_ERROR; ++i) {
  }
}

std::string GLDetector::GetStringFromGluByte(const unsigned char* text) {
  if (!text) return {};
  try {
    return std::string(reinterpret_cast<const char*>(text));
  } catch (const std::exception&) {
    errors_.push_back({0, "GetStringFromGluByte threw an exception"});
    return {};
  }
}

std::string GLDetector::GetGLString(unsigned int name, const char* label) {
  const platform::GlFunctions& gl = context_.Gl();
  DrainGlErrors();
  const unsigned char* text = gl.GetString(name);
  if (text) return GetStringFromGluByte(text);
  // A null text is the sign of failure; GetError then supplies the reason and clears it.
  errors_.push_back({static_cast<std::int32_t>(gl.GetError()), std::string("GLDetector::GetGLString ( ") + label + " )"});
  return {};
}

// Also stores the major and minor numbers that GetShadingLanguages relies on. If parsing fails,
// those numbers keep their former values and the text is still returned. An empty text can leave
// two entries in errors_: one from GetGLString and one from the parse.
std::string GLDetector::GetVersion() {
  const std::string version = GetGLString(GL_VERSION, "GL_VERSION");
  std::string failure;
  if (!ParseGlVersion(version, glMajorVersion_, glMinorVersion_, failure)) {
    errors_.push_back({0, "GLDetector::GetVersion() exception" + failure});
  }
  return version;
}

std::vector<std::string> GLDetector::GetExtensions() {
  const platform::GlFunctions& gl = context_.Gl();
  std::vector<std::string> extensions;
  DrainGlErrors();
  GLint count = 0;
  gl.GetIntegerv(GL_NUM_EXTENSIONS, &count);
  // Contexts before OpenGL 3.0 know no count and no indexed query; they give one spaced list.
  if (gl.GetError() != GL_NO_ERROR || !gl.GetStringi) {
    for (std::string& name : SplitString(GetGLString(GL_EXTENSIONS, "GL_EXTENSIONS"), " ")) {
      // Repeated or trailing spaces can leave empty pieces, which are not extension names.
      if (!name.empty()) extensions.push_back(std::move(name));
    }
    return extensions;
  }
  // A negative count would turn into a huge size when cast, so it reserves nothing; the loop below
  // then does not run either.
  extensions.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
  for (GLint index = 0; index < count; ++index) {
    std::string name = GetStringFromGluByte(gl.GetStringi(GL_EXTENSIONS, static_cast<unsigned int>(index)));
    if (!name.empty()) extensions.push_back(std::move(name));
  }
  return extensions;
}

std::vector<std::string> GLDetector::GetShadingLanguages() {
  // OpenGL has had a shading language in its core since 2.0, so older versions report an empty
  // list.
  if (glMajorVersion_ < 2) return {};
  // The indexed list of versions exists from OpenGL 4.3 on; before it the one version text stands.
  if (glMajorVersion_ < 4 || (glMajorVersion_ == 4 && glMinorVersion_ < 3)) {
    std::string version = GetGLString(GL_SHADING_LANGUAGE_VERSION, "GL_SHADING_LANGUAGE_VERSION");
    if (version.empty()) return {};
    return {std::move(version)};
  }
  const platform::GlFunctions& gl = context_.Gl();
  DrainGlErrors();
  GLint count = 0;
  gl.GetIntegerv(GL_NUM_SHADING_LANGUAGE_VERSIONS, &count);
  // Kept in a variable because reading the error clears it; a second call could no longer supply
  // the code to record.
  const GLenum error = gl.GetError();
  if (error != GL_NO_ERROR || !gl.GetStringi) {
    errors_.push_back({static_cast<std::int32_t>(error), "GLDetector::GetShadingLanguages"});
    return {};
  }
  std::vector<std::string> versions;
  for (GLint index = 0; index < count; ++index) {
    const unsigned char* text = gl.GetStringi(GL_SHADING_LANGUAGE_VERSION, static_cast<unsigned int>(index));
    if (!text) {
      errors_.push_back({static_cast<std::int32_t>(gl.GetError()), "GLDetector::GetShadingLanguages"});
      // Stops at the first failure but keeps the versions already read.
      break;
    }
    std::string version = GetStringFromGluByte(text);
    if (!version.empty()) versions.push_back(std::move(version));
  }
  return versions;
}

// The id is the MD5 digest of the volume serial's decimal text, so it stays the same between runs
// while the serial does. "0" means that the serial could not be read.
std::string GLDetector::GetClientId() const {
  std::uint32_t serial = 0;
  if (!platform::ReadSystemVolumeSerial(serial)) return "0";
  utMD5 md5;
  return md5.DigestString(std::to_string(serial).c_str());
}

std::wstring GLDetector::GetProductVersion() const { return glaskin::ReportVersionText(); }

std::string GLDetector::GetProductArch() const { return "x64"; }

std::vector<ut::JsonPropertyMap> GLDetector::GetErrorList() const {
  std::vector<ut::JsonPropertyMap> list;
  list.reserve(errors_.size());
  for (const ErrorEntry& entry : errors_) {
    ut::JsonPropertyMap map;
    map.Set("code", static_cast<std::uint32_t>(entry.code));
    map.Set("function", entry.function);
    list.push_back(std::move(map));
  }
  return list;
}

// Every outcome becomes a return code: kDelivered for a 2xx status, kRefused for another status,
// and kNotDelivered when sending fails or anything throws.
int GLDetector::SendReport(const std::string& host, const std::string& path, std::uint32_t port) {
  try {
    // "report" becomes "/report", "/report" stays as it is, and an empty path becomes "/".
    const std::string target = !path.empty() && path.front() == '/' ? path : "/" + path;
    const std::string json = report_.ToJsonString();
    // Logged before sending, so the report is on record locally even if it never arrives.
    utLogTextToCategory(kLogCategory, kInfo, json.c_str());
    // The Host header is the host alone, as the URL names it.
    nut::HttpRequest request = nut::NewPostRequest(nut::UrlHost(host), target, {});
    request.SetHeader("Content-Type", "application/json");
    request.AppendBody(json);
    SecureRequestSender sender(true);
    if (sender.Send(host, port, request, kSendTimeoutSeconds) != SecureRequestSender::kSent) return kNotDelivered;
    const long status = sender.ResponseCode();
    if (status >= 200 && status <= 299) return kDelivered;
    // A status does not fit an exit code (512 would read as 0), so it goes to the log.
    utLogFormatToCategory(kLogCategory, kError, "Report refused with HTTP status {}", std::to_string(status));
    return kRefused;
  } catch (...) {
    return kNotDelivered;
  }
}

// "4.6.0 Mesa" splits at the first point into "4" and "6.0 Mesa", giving 4 and 6. "4" alone gives
// minor 0, since the search finds no point and the whole text is read as the major number. "OpenGL
// ES 3.2" fails because it does not begin with a number; major and minor are then left unchanged.
bool ParseGlVersion(const std::string& version, int& major, int& minor, std::string& failure) {
  const std::size_t point = version.find('.');
  if (!ReadLeadingNumber(version.substr(0, point), major, failure)) return false;
  minor = point == std::string::npos ? 0 : LeadingDigits(version.substr(point + 1));
  return true;
}

namespace {

void LogAbort() {
  utLogToCategory(kLogCategory, kError, L"Abort detected");
  // The process ends right after this function, so buffered lines must be written out now.
  utFlushLogs();
}

void LogPureCall() {
  utLogToCategory(kLogCategory, kError, L"Pure call detected");
  utFlushLogs();
}

// The log line is written by the crash reporter's thread: the handler may interrupt the allocator
// or the logger inside their locks.
[[noreturn]] void ReportAndEnd(platform::CrashReport report) {
  // The first caller to claim the report goes on; a later one waits here for the process to end,
  // so two crashes do not both report.
  if (!platform::ClaimCrashReport()) platform::WaitForTheEnd();
  // Runs the log function and ends the process with exit status 1.
  platform::RunCrashReportAndExit(report, 1);
}

}  // namespace

void HandleAbortSignal(int) { ReportAndEnd(&LogAbort); }

void HandlePureCall() { ReportAndEnd(&LogPureCall); }

// The reporter's thread starts first, so that a handler has it ready from the moment it is
// installed. If CrashReporter::Init ran earlier, these handlers take the place of its own, and
// aborts and pure calls are then logged here instead of being raised as exceptions for the filter.
void InstallCrashHandlers() {
  platform::StartCrashReporter();
  std::signal(SIGABRT, &HandleAbortSignal);
  platform::SetPureCallHandler(&HandlePureCall);
}
