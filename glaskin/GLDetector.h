#pragma once
// Glaskin's one object: it starts logging, installs last-resort handlers, makes a windowless OpenGL
// context current and collects the OpenGL, operating-system and processor facts into the report, a
// property map that it sends as JSON over HTTPS. No step stops the run: each failure becomes an
// entry of the report's "errors" list.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gl/EglContext.h"
#include "support/path/FilePath.h"
#include "support/propertymap/JsonPropertyMap.h"

struct ErrorEntry {
  // errno, the EGL or the OpenGL error value, or 0.
  std::int32_t code;
  std::string function;
};

class GLDetector {
 public:
  // Exit codes of SendReport.
  static constexpr int kDelivered = 0;
  static constexpr int kNotDelivered = 1;
  static constexpr int kRefused = 2;
  // The time limit of the whole exchange.
  static constexpr long kSendTimeoutSeconds = 300;

  GLDetector(std::string productType, const FilePath& logFolder);
  // Releases the context and shuts logging down.
  ~GLDetector();

  GLDetector(const GLDetector&) = delete;
  GLDetector& operator=(const GLDetector&) = delete;

  // Appends {0, context + " - " + message}.
  void AddError(const std::string& message, const std::string& context);

  // Fills the report, "md_" + name for each member of the extra map last.
  void CollectInfo(const ut::JsonPropertyMap& extra);
  void CollectGLInfo();
  void CollectOSInfo();
  void CollectCpuInfo();
  // "errors" from the error list as it stands.
  void UpdateErrors();

  std::string GetVersion();
  std::string GetGLString(unsigned int name, const char* label);
  std::vector<std::string> GetExtensions();
  std::vector<std::string> GetShadingLanguages();
  std::string GetStringFromGluByte(const unsigned char* text);

  std::string GetClientId() const;
  std::wstring GetProductVersion() const;
  std::string GetProductArch() const;
  std::vector<ut::JsonPropertyMap> GetErrorList() const;

  // Posts the report to https://host:port/path: kDelivered for an answer of 200 to 299, kRefused for
  // any other status (logged), kNotDelivered when the exchange or the request failed.
  int SendReport(const std::string& host, const std::string& path, std::uint32_t port);

  const ut::JsonPropertyMap& Report() const { return report_; }
  const std::vector<ErrorEntry>& Errors() const { return errors_; }

 private:
  void CreateContext();
  void RecordFailure(const platform::EglContext::Failure& failure);
  void DrainGlErrors();

  bool contextCurrent_ = false;
  platform::EglContext context_;
  bool accelerated_ = false;
  bool generic_ = false;
  std::vector<ErrorEntry> errors_;
  int glMajorVersion_ = 0;
  int glMinorVersion_ = 0;
  ut::JsonPropertyMap report_;
  std::string productType_;
};

// The OpenGL version text's major number (its part before the first '.', read as std::stod reads
// it, independent of the locale) and minor number (the digits after that '.', 0 without them).
// False, with std::stod's message for the failure, when the major part holds no number or one out
// of range.
bool ParseGlVersion(const std::string& version, int& major, int& minor, std::string& failure);

// The detector's last-resort handlers: each has the crash reporter's thread log, flush the logs and
// end the process with exit code 1 (the crashed thread ends it so after a few seconds should
// logging hang in locks that the crashed code holds). Only the first crash of the process reports.
[[noreturn]] void HandleAbortSignal(int signal);
[[noreturn]] void HandlePureCall();
void InstallCrashHandlers();
