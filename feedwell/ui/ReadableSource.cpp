/*
 * Ties a function to a GLib descriptor source for as long as the object lives.
 */
#include "feedwell/ui/ReadableSource.h"

#include <utility>

#include <glib-unix.h>

namespace {

gboolean CallOnReadable(gint, GIOCondition, gpointer onReadable) noexcept {
  (*static_cast<std::function<void()>*>(onReadable))();
  return G_SOURCE_CONTINUE;
}

}  // namespace

// GLib keeps the address of onReadable_, so that member must be initialised before source_ and
// stay in place until the source is removed.
ReadableSource::ReadableSource(int fd, std::function<void()> onReadable)
    : onReadable_(std::move(onReadable)), source_(g_unix_fd_add(fd, G_IO_IN, &CallOnReadable, &onReadable_)) {}

ReadableSource::~ReadableSource() {
  if (source_ != 0) g_source_remove(source_);
}
