/*
 * Joins the two texts with a space inside the try block, because building the string can itself
 * throw.
 */
#include "foundation/applog/utReportError.h"

#include <string>

#include "foundation/applog/utLogger.h"

void utReportError(const char* category, const char* message) {
  try {
    const std::string text =
        std::string(category ? category : "") + ' ' + std::string(message ? message : "");
    utLogger::LogTextA(text.c_str(), utLogMessage::kError);
  } catch (...) {
  }
}
