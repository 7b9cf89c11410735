/*
 * Builds the exception's message once, at construction, so that what() only hands out a finished
 * string and cannot fail.
 */
#include "platform/archive/ArchiveException.h"

#include <utility>

#include "support/text/TextConversions.h"

namespace platform {
namespace {

const char* Describe(ArchiveException::Cause cause) {
  switch (cause) {
    case ArchiveException::Cause::Generic: return "text that is not valid Unicode";
    case ArchiveException::Cause::ReadOnly: return "write to an archive that loads";
    case ArchiveException::Cause::EndOfFile: return "unexpected end of file";
    case ArchiveException::Cause::WriteOnly: return "read from an archive that stores";
    case ArchiveException::Cause::BadIndex: return "reference to an unknown object";
    case ArchiveException::Cause::BadClass: return "unknown or unexpected class";
    case ArchiveException::Cause::BadSchema: return "class stored with another schema";
  }
  // Reached only by a number cast to Cause that matches no enumerator.
  return "archive error";
}

}  // namespace

// The message reads the member fileName_, as the parameter has been moved from by then. This
// relies on fileName_ being declared before message_ in the class.
ArchiveException::ArchiveException(Cause cause, std::wstring fileName)
    : cause_(cause),
      fileName_(std::move(fileName)),
      message_(std::string("archive error: ") + Describe(cause) +
               (fileName_.empty() ? "" : " in " + WideToUtf8(fileName_))) {}

}  // namespace platform
