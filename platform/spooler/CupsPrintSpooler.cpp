#include "platform/spooler/CupsPrintSpooler.h"

#include <cups/cups.h>

namespace platform {
namespace {

std::string CupsError(const char* fallback) {
  const char* text = cupsLastErrorString();
  return (text && text[0] != '\0') ? text : fallback;
}

http_t* ConnectToServer() {
  return httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000,
                      nullptr);
}

class CupsPrintQueue : public IPrintQueue {
 public:
  CupsPrintQueue(http_t* http, std::string name) : http_(http), name_(std::move(name)) {}
  ~CupsPrintQueue() override { Close(); }

  bool CreateJob(const std::string& title) override {
    title_ = title;
    jobId_ = cupsCreateJob(http_, name_.c_str(), title_.c_str(), 0, nullptr);
    return Check(jobId_ != 0, "the job was refused");
  }

  bool StartDocument() override {
    documentOpen_ = cupsStartDocument(http_, name_.c_str(), jobId_, title_.c_str(),
                                      CUPS_FORMAT_RAW, 1) == HTTP_STATUS_CONTINUE;
    return Check(documentOpen_, "the document was refused");
  }

  bool Write(const std::string& bytes, std::size_t& written) override {
    written = 0;
    if (cupsWriteRequestData(http_, bytes.data(), bytes.size()) != HTTP_STATUS_CONTINUE) {
      return Check(false, "the connection failed");
    }
    written = bytes.size();
    return true;
  }

  bool FinishDocument() override {
    documentOpen_ = false;
    finished_ = cupsFinishDocument(http_, name_.c_str()) <= IPP_STATUS_OK_CONFLICTING;
    return Check(finished_, "the document was not accepted");
  }

  void EndDocument() override {
    if (!documentOpen_) return;
    // The request cannot be completed without submitting what was written: drop the connection.
    documentOpen_ = false;
    httpClose(http_);
    http_ = nullptr;
  }

  void EndJob() override {
    if (jobId_ == 0 || finished_) return;
    if (!http_) http_ = ConnectToServer();
    if (http_) cupsCancelJob2(http_, name_.c_str(), jobId_, 0);
    jobId_ = 0;
  }

  void Close() override {
    if (http_) httpClose(http_);
    http_ = nullptr;
  }

  std::string LastError() const override { return error_; }

 private:
  bool Check(bool ok, const char* fallback) {
    if (!ok) error_ = CupsError(fallback);
    return ok;
  }

  http_t* http_;
  std::string name_;
  std::string title_;
  std::string error_;
  int jobId_ = 0;
  bool documentOpen_ = false;
  bool finished_ = false;
};

}  // namespace

std::unique_ptr<IPrintQueue> CupsPrintSpooler::OpenQueue(const std::string& name,
                                                         std::string& error) {
  http_t* http = ConnectToServer();
  if (!http) {
    error = CupsError("the print server cannot be reached");
    return nullptr;
  }
  cups_dest_t* destination = cupsGetNamedDest(http, name.c_str(), nullptr);
  if (!destination) {
    error = CupsError("the queue does not exist");
    httpClose(http);
    return nullptr;
  }
  cupsFreeDests(1, destination);
  return std::make_unique<CupsPrintQueue>(http, name);
}

}  // namespace platform
