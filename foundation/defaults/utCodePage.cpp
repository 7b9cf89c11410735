#include "foundation/defaults/utCodePage.h"

#include <string>

#include "support/text/StringHelpers.h"
#include "support/text/TextConversions.h"

namespace {

constexpr size_t kBufferSize = 64000;

// Reserved once, so that a result keeps its address until the thread's next call.
template <class Text>
Text Buffer() {
  Text buffer;
  buffer.reserve(kBufferSize);
  return buffer;
}

}  // namespace

const wchar_t* utChar_LPCTSTR(const char* text) {
  if (text == nullptr) return nullptr;
  if (BoundedStrLen(text, kBufferSize) >= kBufferSize) {
    return L"Invalid message (too long) passed to utChar_LPCTSTR";
  }
  thread_local std::wstring buffer = Buffer<std::wstring>();
  const std::wstring converted = Utf8ToWide(text);
  buffer.assign(converted.data(), converted.size());  // into the reserved room
  return buffer.c_str();
}

const char* utLPCTSTR_Char(const wchar_t* text) {
  if (text == nullptr) return nullptr;
  thread_local std::string buffer = Buffer<std::string>();
  const std::string converted = WideToUtf8(text);
  if (converted.size() < kBufferSize) {
    buffer.assign(converted.data(), converted.size());
  } else {
    buffer.clear();  // does not fit with its terminator
  }
  return buffer.c_str();
}
