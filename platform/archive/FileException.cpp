/*
 * Builds the full message, name and system error text, at construction, so what() only returns a
 * stored string.
 */
#include "platform/archive/FileException.h"

#include <system_error>
#include <utility>

#include "support/text/TextConversions.h"

namespace platform {

// message_ reads the member fileName_, which is declared first and so already set; the parameter
// has been moved from.
FileException::FileException(std::wstring fileName, int osError)
    : fileName_(std::move(fileName)),
      osError_(osError),
      message_(WideToUtf8(fileName_) + ": " + std::system_category().message(osError)) {}

}  // namespace platform
