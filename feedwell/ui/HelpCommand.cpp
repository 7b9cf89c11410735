/*
 * Runs one help look-up at a time and polls its future from a timer, so the GUI thread doesn't
 * block while it waits. Start stores the future, and OnTimer takes the result once it is ready and
 * opens the page.
 */
#include "feedwell/ui/HelpCommand.h"

#include <chrono>

#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "feedwell/core/help/HelpLookup.h"
#include "feedwell/ui/BoxParent.h"

namespace {
constexpr int kCheckMs = 100;
}

HelpCommand::HelpCommand(wxWindow* owner, Lookup lookup, OpenPage open)
    : owner_(owner), lookup_(std::move(lookup)), open_(std::move(open)), timer_(this) {
  if (!lookup_) lookup_ = &StartHelpLocationLookup;
  if (!open_) open_ = [](const std::wstring& location) { return wxLaunchDefaultBrowser(location); };
  Bind(wxEVT_TIMER, &HelpCommand::OnTimer, this);
}

// Waits for a running look-up, so closing can take as long as that does.
HelpCommand::~HelpCommand() {
  timer_.Stop();
  // A look-up still under way finishes on its own thread; its result is dropped.
  if (pending_.valid()) pending_.wait();
}

void HelpCommand::Start() {
  if (pending_.valid()) return;
  pending_ = lookup_();
  timer_.Start(kCheckMs);
}

void HelpCommand::OnTimer(wxTimerEvent&) {
  if (pending_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
  timer_.Stop();
  std::wstring location;
  try {
    // get() rethrows what the look-up threw and leaves pending_ invalid, so Start works again even
    // while a message box below is open.
    location = pending_.get();
  } catch (...) {
    location.clear();
  }
  if (location.empty()) {
    wxMessageBox("Could not locate help files", "Feedwell", wxOK | wxICON_ERROR, BoxParent(owner_));
    return;
  }
  if (!open_(location))
    wxMessageBox("Could not open web browser", "Feedwell", wxOK | wxICON_ERROR, BoxParent(owner_));
}
