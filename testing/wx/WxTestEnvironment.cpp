/*
 * Brings up the display, then the wx application, and routes asserts and toolkit criticals into
 * the running test. The display must start first, because wx connects to it on entry. TearDown
 * goes the other way and stops the display last.
 */
#include "testing/wx/WxTestEnvironment.h"

#include <memory>
#include <string>

#include <glib.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include "testing/wx/PrivateDisplay.h"

namespace {

class TestApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

PrivateDisplay& Display(const std::string& screen) {
  // Made on the first call, whose screen it keeps; later calls get the same display whatever they
  // pass.
  static PrivateDisplay display(screen);
  return display;
}

void FailOnAssert(const wxString& file, int line, const wxString& function, const wxString& condition,
                  const wxString& message) {
  ADD_FAILURE_AT(file.utf8_str().data(), line)
      << "wx assert in " << function.utf8_str().data() << ": " << condition.utf8_str().data() << " "
      << message.utf8_str().data();
}

// A critical of the toolkit is a misuse, such as a control given less room than it asks: it fails
// the test that caused it, after it is printed as usual.
void FailOnCritical(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
  g_log_default_handler(domain, level, message, nullptr);
  ADD_FAILURE() << (domain ? domain : "") << "-CRITICAL: " << (message ? message : "");
}

void FailOnToolkitCriticals() {
  // The fatal and recursion flags are included so that criticals carrying them reach the handler
  // too.
  const auto levels = static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION);
  for (const char* domain : {"Gtk", "Gdk", "GLib-GObject", "GLib"})
    g_log_set_handler(domain, levels, &FailOnCritical, nullptr);
}

}  // namespace

void WxTestEnvironment::SetUp() {
  FailOnToolkitCriticals();
  std::string error;
  ASSERT_TRUE(Display(screen_).Start(error)) << error;
  wxSetAssertHandler(&FailOnAssert);
  wxApp::SetInstance(new TestApp);
  // Static, so that the arguments outlive SetUp for as long as wx may refer to them.
  static int argc = 1;
  static char name[] = "windowtest";
  static char* argv[] = {name, nullptr};
  ASSERT_TRUE(wxEntryStart(argc, argv));
  ASSERT_TRUE(wxTheApp->CallOnInit());
  wxInitAllImageHandlers();
  // SetActiveTarget returns the previous target, which then belongs to the caller.
  delete wxLog::SetActiveTarget(new wxLogStderr);
}

void WxTestEnvironment::TearDown() {
  // Null when the display failed to start, as SetUp then returns before it creates the
  // application.
  if (wxTheApp) {
    wxTheApp->OnExit();
    wxEntryCleanup();
  }
  Display(screen_).Stop();
}
