/*
 * Opens its own X connection and keeps one mapped window on it until destruction; the same
 * connection answers which window another one is transient for.
 */
#include "quillet/tests/ParentWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

ParentWindow::ParentWindow() : display_(XOpenDisplay(nullptr)) {
  if (!display_) return;
  window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 400, 300, 0, 0, 0);
  XMapWindow(display_, window_);
  // The round trip makes the server handle the requests before another program gets the id.
  XSync(display_, False);
}

ParentWindow::~ParentWindow() {
  if (display_) XCloseDisplay(display_);
}

std::uint32_t ParentWindow::TransientFor(const std::string& other) const {
  Window parent = 0;
  if (!display_ || !XGetTransientForHint(display_, std::stoul(other), &parent)) return 0;
  return static_cast<std::uint32_t>(parent);
}
