#pragma once
// Calls a function from the GUI thread's main loop (GLib's) whenever a descriptor is readable, in
// nested loops too; the function must take what is there to read, or it is called again at once.
// Unlike the toolkit's own descriptor sources, a call does not wake the loop once more for a round
// of idle events through every window, which costs more than most calls themselves. An exception
// from the function ends the program, as one from an event handler does, instead of unwinding
// through the loop's C frames.

#include <functional>

class ReadableSource {
 public:
  ReadableSource(int fd, std::function<void()> onReadable);
  ~ReadableSource();

  ReadableSource(const ReadableSource&) = delete;
  ReadableSource& operator=(const ReadableSource&) = delete;

 private:
  std::function<void()> onReadable_;
  unsigned source_ = 0;
};
