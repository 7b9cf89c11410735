#include "feedwell/app/wxFeedwellApp.h"

#include <string>

#include <wx/event.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/splash.h>
#include <wx/string.h>
#include <wx/weakref.h>

#include "feedwell/app/EndSignals.h"
#include "feedwell/core/FeedwellApp.h"
#include "feedwell/core/AppFolders.h"
#include "feedwell/core/ProgramIdentity.h"
#include "feedwell/core/ipc/AbruptEndRemoval.h"
#include "feedwell/core/ipc/InstanceLock.h"
#include "feedwell/core/ipc/InterprocessNames.h"
#include "feedwell/core/ipc/MachineStateMemory.h"
#include "feedwell/core/ipc/MessageQueue.h"
#include "feedwell/core/ipc/SharedObjectRemover.h"
#include "feedwell/core/logging/Logging.h"
#include "feedwell/ui/FeedwellImages.h"
#include "feedwell/ui/ModalDialogTracker.h"
#include "feedwell/ui/ReadableSource.h"
#include "feedwell/ui/wxMainFrame.h"
#include "platform/system/FileSizeLimit.h"
#include "support/text/TextConversions.h"

wxIMPLEMENT_APP_NO_MAIN(wxFeedwellApp);

int main(int argc, char** argv) {
  EndSignals::Install();
  platform::FailWritesPastFileSizeLimit();
  wxDISABLE_DEBUG_SUPPORT();
  const int status = wxEntry(argc, argv);
  EndSignals::Enter(EndSignals::Stage::Ending);
  return status;
}

namespace {

template <typename... Args>
void LogApp(spdlog::level::level_enum level, fmt::format_string<Args...> format, Args&&... args) {
  if (auto log = GetLogger("wxApp").lock()) log->log(level, format, std::forward<Args>(args)...);
}

}  // namespace

wxFeedwellApp::wxFeedwellApp() = default;

wxFeedwellApp::~wxFeedwellApp() {
  EndSignalSource.reset();
  Dialogs.reset();
  // The core first, and the HTTP API with it: its threads use both objects until they end.
  Core.reset();
  QueueRemover.reset();
  StateRemover.reset();
  // Last: a start that takes the lock finds neither the names nor the HTTP API's port in use.
  InstanceChecker.reset();
}

bool wxFeedwellApp::OnInit() {
  StartLogging(GetLogsFolder(), "debug_{}");

  // Tied to the interprocess objects' names and the user, not to the environment: a second start
  // with other settings would still remove the running instance's objects and share its commands.
  {
    // An end signal meanwhile waits until the lock's file is either not made or known to be
    // removed with the objects.
    const EndSignals::HeldBack heldBack;
    InstanceChecker = std::make_unique<InstanceLock>();
    if (InstanceChecker->Result() == InstanceLock::Outcome::HeldByAnotherInstance) {
      wxLogError("Another program instance is already running, aborting.");
      InstanceChecker.reset();
      return false;
    }
    // Without the lock a second start could not be refused, and the two would make each other's
    // objects anew: none runs then.
    if (InstanceChecker->Result() == InstanceLock::Outcome::Unavailable) {
      wxLogError("%s", wxString::FromUTF8("Feedwell cannot make sure that it runs only once, so it does not start: the "
                                          "instance lock cannot be taken (" +
                                          InstanceChecker->WhyUnavailable() + ")."));
      InstanceChecker.reset();
      return false;
    }
    AbruptEndRemoval::Arm(InstanceChecker->HeldFile());
    EndSignals::Enter(EndSignals::Stage::Making);
  }
  wxInitAllImageHandlers();
  // No window has update-UI handlers, and only the styled text views take idle events: sparing
  // both kinds of event for every control after each timer tick keeps an idle connection cheap.
  wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
  wxIdleEvent::SetMode(wxIDLE_PROCESS_SPECIFIED);

  Core = std::make_unique<FeedwellApp>();
  // Both objects are made before the HTTP API listens: an upload must never go into a queue that is
  // then deleted, and the status is there from the first request. A crashed run's state is stale
  // and removed; its queue is kept with the jobs that wait in it, which hosts were told were sent.
  QueueRemover = std::make_unique<SharedObjectRemover>(MessageQueueName(), SharedObjectRemover::When::Destroyed);
  StateRemover = std::make_unique<SharedObjectRemover>(MachineStateMemoryName());
  if (!KeepOrCreateMessageQueue()) LogApp(spdlog::level::err, "Cannot create the message queue {}", MessageQueueName());
  if (!CreateMachineStateMemory())
    LogApp(spdlog::level::err, "Cannot create the shared machine state {}", MachineStateMemoryName());
  if (Core->GetConfig().WebInterface) Core->StartWebInterface();
  LogApp(spdlog::level::info, "Started {} {}", WideToUtf8(GetProgramDisplayName()), WideToUtf8(GetVersionText()));
  Core->SetPollIntervalMs(100);

  // The splash ends itself once its time is up, which a slow start (a loaded computer) can pass
  // before the main window is made: it is held weakly, so that it is never ended twice.
  wxWeakRef<wxSplashScreen> splash =
      new wxSplashScreen(GetSplashImage(), wxSPLASH_CENTRE_ON_SCREEN | wxSPLASH_TIMEOUT, 6000, nullptr, wxID_ANY,
                         wxDefaultPosition, wxDefaultSize, wxSIMPLE_BORDER | wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR);
  Yield();

  Dialogs = std::make_unique<ModalDialogTracker>();
  auto* frame = new wxMainFrame(nullptr, Core.get());
  if (splash) splash->Destroy();
  frame->Show();
  SetTopWindow(frame);
  // GTK may deliver the show event later; the first-show work must be done before a job arrives.
  frame->StartUp();

  LoadCommandLineJob();
  EndSignalSource = std::make_unique<ReadableSource>(EndSignals::WakeDescriptor(), [] {
    if (const int signal = EndSignals::Take()) OnEndSignal(signal);
  });
  EndSignals::Enter(EndSignals::Stage::Running);
  return true;
}

void wxFeedwellApp::LoadCommandLineJob() {
  if (argc < 2) return;
  if (argc == 2) {
    // The file alone: named by its path, as "Load Toolpath" names a job.
    const std::string path = argv[1].utf8_string();
    Core->LoadToolpathFile(path, path);
    return;
  }
  // A caller may give more than a name and a file: the rest is no job's.
  if (argc > 3) {
    LogApp(spdlog::level::warn, "The command line's arguments after the job's file were ignored ({} of them)",
           argc - 3);
  }
  const std::string name = argv[1].utf8_string();
  if (Core->TakesJobName(name)) Core->LoadToolpathFile(name, argv[2].utf8_string());
}

void wxFeedwellApp::OnEndSignal(int signal) {
  LogApp(spdlog::level::info, "Ending on signal {}", signal);
  wxFeedwellApp& app = wxGetApp();
  // The dialogs' own loops end first; what called them goes on, then the window closes.
  app.Dialogs->EndAll([&app] { app.CallAfter(&wxFeedwellApp::CloseMainWindow); });
}

void wxFeedwellApp::CloseMainWindow() {
  // Forced: a running job is stopped as "ABORT!" stops it, and nothing is asked.
  if (wxWindow* top = GetTopWindow()) top->Close(true);
}

int wxFeedwellApp::OnExit() {
  EndSignals::Enter(EndSignals::Stage::Ending);
  StopLogging();
  return 0;
}
