/*
 * Maps each wx log level to a number of the foundation's logging and passes the message on as
 * UTF-8.
 */
#include "quillet/app/wxCategoryLog.h"

#include <cstdint>
#include <utility>

#include "foundation/logging/utLogging.h"

namespace {

// The logging levels: 1 debug, 2 info, 3 warning, 4 error.
std::int32_t LevelOf(wxLogLevel level) {
  switch (level) {
    case wxLOG_FatalError:
    case wxLOG_Error:
      return 4;
    case wxLOG_Warning:
      return 3;
    case wxLOG_Message:
    case wxLOG_Status:
    case wxLOG_Info:
      return 2;
    // Debug, trace and custom levels end here.
    default:
      return 1;
  }
}

}  // namespace

wxCategoryLog::wxCategoryLog(std::string category) : category_(std::move(category)) {}

void wxCategoryLog::DoLogRecord(wxLogLevel level, const wxString& message, const wxLogRecordInfo&) {
  // The converted text is a temporary that lives until this call returns.
  utLogTextToCategory(category_, LevelOf(level), message.utf8_str().data());
}
