#pragma once
// The Help command: the look-up may wait on the documentation server for seconds, so it runs on a
// thread of its own; its result is taken on the GUI thread, which then opens the page or tells
// what went wrong.

#include <functional>
#include <future>
#include <string>

#include <wx/timer.h>

class wxWindow;

class HelpCommand : public wxEvtHandler {
 public:
  using Lookup = std::function<std::future<std::wstring>()>;
  using OpenPage = std::function<bool(const std::wstring& location)>;

  // The defaults are the core's look-up and the default web browser.
  explicit HelpCommand(wxWindow* owner, Lookup lookup = {}, OpenPage open = {});
  ~HelpCommand() override;

  // Starts a look-up unless one is under way.
  void Start();
  bool IsBusy() const { return pending_.valid(); }

 private:
  void OnTimer(wxTimerEvent& event);

  wxWindow* owner_;
  Lookup lookup_;
  OpenPage open_;
  std::future<std::wstring> pending_;
  wxTimer timer_;
};
