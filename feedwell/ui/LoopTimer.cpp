/*
 * Wraps one GLib timeout source, whose id is kept in source_, with 0 for none.
 */
#include "feedwell/ui/LoopTimer.h"

#include <utility>

#include <glib.h>

LoopTimer::LoopTimer(std::function<void()> onExpiry) : onExpiry_(std::move(onExpiry)) {}

LoopTimer::~LoopTimer() { Stop(); }

void LoopTimer::Start(int milliseconds) {
  // Restarting replaces the old source, so two never run together.
  Stop();
  source_ = g_timeout_add(static_cast<guint>(milliseconds), &LoopTimer::OnExpiry, this);
}

void LoopTimer::Stop() {
  if (source_ != 0) g_source_remove(source_);
  source_ = 0;
}

int LoopTimer::OnExpiry(void* timer) noexcept {
  static_cast<LoopTimer*>(timer)->onExpiry_();
  return G_SOURCE_CONTINUE;
}
