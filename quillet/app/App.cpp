#include "quillet/app/App.h"

#include <signal.h>
#include <unistd.h>

#include <sstream>

#include <wx/frame.h>

#include "foundation/folders/utAppDataFolders.h"
#include "foundation/logging/utLogging.h"
#include "foundation/services/ServiceProviders.h"
#include "quillet/app/CrashHandlers.h"
#include "quillet/app/DialogRun.h"
#include "quillet/app/ProductService.h"
#include "quillet/app/StandardOutput.h"
#include "quillet/app/wxCategoryLog.h"

wxIMPLEMENT_APP(App);

namespace {

void LogAssert(const wxString& file, int line, const wxString& function, const wxString& condition,
               const wxString& message) {
  const wxString text = wxString::Format("wx assert in %s (%s:%d): %s %s", function, file, line, condition, message);
  utLogTextToCategory(DialogLoggerName, 4, text.utf8_str().data());
}

}  // namespace

bool App::OnInit() {
  // The program reads no command line: the base class's parsing is left out on purpose.
  {
    ProductService product;
    services::SetProductServiceProvider(&product);
    LoggingConfig logging;
    logging.folder = utGetLogsFolder();
    logging.pattern = "debug_{}";
    logging.console = false;
    utSetupLogging(logging);
    // The log folder is computed now, under this identity, and stays for the process.
  }
  wxSetAssertHandler(&LogAssert);
  delete wxLog::SetActiveTarget(new wxCategoryLog(DialogLoggerName));
  InstallCrashHandlers();
  // A parent that stopped reading makes the reply's write fail instead of killing the process.
  ::signal(SIGPIPE, SIG_IGN);

  auto* frame = new wxFrame(nullptr, wxID_ANY, "File Dialog");
  SetTopWindow(frame);
  CallAfter(&App::OnStartDialog);
  return true;
}

int App::OnExit() {
  utDestroyLogging();
  return 0;
}

void App::OnStartDialog() {
  std::ostringstream reply;
  RunDialogGuarded(reply);
  if (!FlushToStdout(reply)) {
    utLogErrorToCategory(DialogLoggerName, L"Writing the reply to standard output failed");
    utFlushLogs();
    ::_exit(1);
  }
  utLogInfoToCategory(DialogLoggerName, L"Output flushed");
  utFlushLogs();
  ::_exit(0);
}
