#pragma once
// wxWidgets' log messages into one logger of the foundation library's logging, so that the toolkit
// never shows them in a message box or writes them to standard output.

#include <string>

#include <wx/log.h>

class wxCategoryLog : public wxLog {
 public:
  explicit wxCategoryLog(std::string category);

 protected:
  void DoLogRecord(wxLogLevel level, const wxString& message, const wxLogRecordInfo& info) override;

 private:
  const std::string category_;
};
