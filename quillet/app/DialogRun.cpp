/*
 * Carries one request from standard input to one reply record in a stream. RunDialog reads the
 * options, runs the single or the multiple selection and copies the finished answer to the
 * caller's stream, while an exception becomes a record of its own. RunDialogGuarded does the same
 * under a FaultGuard, whose handlers bypass the stream and end the process.
 */
#include "quillet/app/DialogRun.h"

#include <iostream>
#include <sstream>
#include <vector>

#include "foundation/logging/utLogging.h"
#include "quillet/app/ExceptionText.h"
#include "quillet/app/FaultGuard.h"
#include "quillet/dialog/FileDialogs.h"
#include "quillet/protocol/DialogStream.h"

const std::string DialogLoggerName = "Dialog";

namespace {

constexpr std::int32_t kInfo = 2;
constexpr std::int32_t kError = 4;

void WriteCancelled(std::ostream& out) {
  utLogInfoToCategory(DialogLoggerName, L"Dialog was cancelled by the user");
  WriteValue(WriteMarker(out), DialogStatus::Cancelled);
}

void RunSingle(std::ostream& reply, const DialogOptions& options) {
  std::wstring path;
  if (!RunSingleSelection(path, options)) return WriteCancelled(reply);
  utLogFormatToCategory(DialogLoggerName, kInfo, L"The user has selected single path: {}", path);
  WriteValue(WriteMarker(reply), DialogStatus::Ok);
  WriteLengthPrefixedString(reply, path);
}

void RunMultiple(std::ostream& reply, const DialogOptions& options) {
  std::vector<std::wstring> paths;
  // Checked before anything is written, so that a cancel leaves a single marker and status in the
  // reply.
  if (!RunMultiSelection(paths, options)) return WriteCancelled(reply);
  WriteValue(WriteMarker(reply), DialogStatus::Ok);
  utLogFormatToCategory(DialogLoggerName, kInfo, L"The user has selected {} paths",
                        static_cast<std::uint64_t>(paths.size()));
  // The count tells the reader how many strings follow: two paths give Ok, 2 and then two
  // length-prefixed strings.
  WriteValue(reply, static_cast<std::uint64_t>(paths.size()));
  for (const std::wstring& path : paths) WriteLengthPrefixedString(reply, path);
}

void WriteException(std::ostream& out, const std::wstring& text) {
  WriteValue(WriteMarker(out), DialogStatus::Exception);
  WriteLengthPrefixedString(out, text);
}

}  // namespace

void RunDialog(std::ostream& out) {
  try {
    utLogInfoToCategory(DialogLoggerName, L"Reading options");
    DialogOptions options;
    if (!ReadOptions(std::cin, options)) {
      utLogErrorToCategory(DialogLoggerName, L"Reading options failed");
      WriteValue(WriteMarker(out), DialogStatus::BadOptions);
      return;
    }
    utLogInfoToCategory(DialogLoggerName, L"Launching dialog");
    // Built apart, so that an exception on the way leaves out without a partial record.
    std::ostringstream reply;
    // The flag alone decides the shape of the reply: a save dialog, which chooses one name, still
    // answers with a count of 1 when it is set.
    if (options.multiSelect)
      RunMultiple(reply, options);
    else
      RunSingle(reply, options);
    out << reply.str();
  } catch (const std::exception& exception) {
    const std::wstring text = ExceptionText(exception);
    WriteException(out, text);
    utLogFormatToCategory(DialogLoggerName, kError, L"Exception {}", text);
    utFlushLogs();
  } catch (...) {
    // A thrown object outside std::exception offers no message to read, so a fixed text takes its
    // place.
    WriteException(out, L"UNKNOWN");
    utLogErrorToCategory(DialogLoggerName, L"Unknown exception");
    utFlushLogs();
  }
}

void RunDialogGuarded(std::ostream& out) {
  // Covers RunDialog only: the previous handlers are back before the caller sends the stream to
  // standard output.
  const FaultGuard guard;
  RunDialog(out);
}
