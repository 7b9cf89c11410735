#pragma once
// Calls a function from the GUI thread's event loop whenever a descriptor is readable; the
// function must take what is there to read, or it is called again at once.

#include <functional>
#include <memory>

#include <wx/evtloopsrc.h>

class ReadableSource : public wxEventLoopSourceHandler {
 public:
  ReadableSource(int fd, std::function<void()> onReadable);
  ~ReadableSource() override;

  ReadableSource(const ReadableSource&) = delete;
  ReadableSource& operator=(const ReadableSource&) = delete;

  // An exception from the function ends the program instead of unwinding through the loop's C
  // frames.
  void OnReadWaiting() noexcept override;
  void OnWriteWaiting() override {}
  void OnExceptionWaiting() override {}

 private:
  std::function<void()> onReadable_;
  std::unique_ptr<wxEventLoopSource> source_;
};
