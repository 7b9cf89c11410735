/*
 * Runs the quillet program as a child process with a pipe on its standard input and output, and
 * drives its dialog through xdotool commands. Start or StartDialog has to come first, since
 * Finish, Exited and Signal use the child made there. Keys then go in through Type, Key and
 * PressUntil, and Finish gathers the output into output_, which Reply parses. The temporary home
 * folder and the child's process id lead to the log lines of this run.
 */
#include "quillet/tests/QuilletProgramFixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <sstream>
#include <thread>

#include "quillet/protocol/DialogStream.h"
#include "support/text/TextConversions.h"
#include "testing/LogFileReading.h"
#include "testing/RunCommand.h"
#include "testing/Slowdown.h"
#include "testing/wx/WxTestHelpers.h"

namespace {

constexpr auto kPressWait = std::chrono::milliseconds(1500);
constexpr int kPresses = 8;

// The condition is tested before the deadline, so it runs at least once even with a limit of zero.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + ForThisBuild(limit);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// xdotool with its arguments, never waiting for ever on a window that does not come.
std::string XdotoolCommand(const std::string& arguments) {
  // timeout reads a bare number as seconds, so the scaled limit is cut to whole seconds first.
  const auto limit = std::chrono::duration_cast<std::chrono::seconds>(ForThisBuild(std::chrono::seconds(20)));
  return "timeout " + std::to_string(limit.count()) + " xdotool " + arguments;
}

// Gives the first line of the output, or an empty string when the command fails or is timed out.
// Output without a newline is kept whole, because substr accepts npos as its length.
std::string Xdotool(const std::string& arguments) {
  std::string output;
  if (RunCommand(XdotoolCommand(arguments) + " 2>/dev/null", output) != 0) return {};
  return output.substr(0, output.find('\n'));
}

// The -1 lets CloseInput, Finish and the destructor all call this on one descriptor without
// closing a number that has since been reused.
void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

QuilletProgram::QuilletProgram() {
  environment_.SetHome(home_.Native());
  environment_.Unset("FEEDWELL_COMMON_APPDATA");
}

QuilletProgram::~QuilletProgram() {
  CloseFd(inputFd_);
  CloseFd(outputFd_);
}

void QuilletProgram::Start(const std::string& requestBytes) {
  int input[2];
  int output[2];
  // Without O_CLOEXEC the child would inherit the writing end of its own input pipe and could not
  // see end of file after CloseInput.
  ASSERT_EQ(0, ::pipe2(input, O_CLOEXEC));
  ASSERT_EQ(0, ::pipe2(output, O_CLOEXEC));
  child_ = std::make_unique<ChildProcess>(std::vector<std::string>{QUILLET_PROGRAM}, input[0], output[1]);
  pid_ = child_->Pid();
  ::close(input[0]);
  ::close(output[1]);
  inputFd_ = input[1];
  outputFd_ = output[0];
  ASSERT_EQ(static_cast<ssize_t>(requestBytes.size()), ::write(inputFd_, requestBytes.data(), requestBytes.size()));
}

void QuilletProgram::Start(const DialogOptions& request) {
  std::ostringstream bytes;
  WriteOptions(bytes, request);
  Start(bytes.str());
}

std::string QuilletProgram::StartDialog(const DialogOptions& request) {
  Start(request);
  const std::string dialog = WaitForWindow(WideToUtf8(request.title));
  return !dialog.empty() && Activate(dialog) ? dialog : std::string();
}

void QuilletProgram::CloseInput() { CloseFd(inputFd_); }

void QuilletProgram::CloseOutput() { CloseFd(outputFd_); }

int QuilletProgram::Finish() {
  // The pipe is read only after this wait, so the reply has to fit in the pipe's buffer for the
  // program to exit. The input stays open meanwhile, unless the test closed it, so the program
  // must answer without waiting for end of file.
  const std::optional<int> status = child_->WaitForExit(std::chrono::seconds(30));
  CloseInput();
  if (outputFd_ >= 0) {
    // Whatever the program wrote is in the pipe now; a helper it started may still hold its end.
    ::fcntl(outputFd_, F_SETFL, O_NONBLOCK);
    char buffer[4096];
    // Stops at end of file, or at the -1 that a non-blocking read gives when the pipe is empty but
    // another process still holds the writing end.
    for (ssize_t n; (n = ::read(outputFd_, buffer, sizeof buffer)) > 0;) output_.append(buffer, n);
  }
  return status.value_or(-1);
}

DialogReply QuilletProgram::Reply(bool multiSelect) const {
  std::istringstream in(output_);
  DialogReply reply;
  EXPECT_TRUE(ReadReply(in, multiSelect, reply)) << "no whole reply in: " << output_;
  return reply;
}

std::string QuilletProgram::WaitForWindow(const std::string& title) const {
  return FindShownWindow(title);
}

std::string QuilletProgram::ActiveWindow() const { return Xdotool("getactivewindow"); }

bool QuilletProgram::Activate(const std::string& window) const {
  std::string output;
  return RunCommand(XdotoolCommand("windowactivate --sync " + window) + " >/dev/null 2>&1", output) == 0;
}

bool QuilletProgram::Type(const std::string& text) const {
  std::string output;
  return RunCommand(XdotoolCommand("type --delay 10 " + ShellQuote(text)), output) == 0;
}

bool QuilletProgram::Key(const std::string& keys) const {
  std::string output;
  return RunCommand(XdotoolCommand("key " + keys), output) == 0;
}

// Each press gets 1500 ms, stretched by ForThisBuild, before the next one: 8 presses make about 12
// seconds unstretched. The keys go out at least once, even if the condition already holds, and a
// failed xdotool call gives up at once.
bool QuilletProgram::PressUntil(const std::string& keys, const std::function<bool()>& condition) const {
  for (int i = 0; i < kPresses; ++i) {
    if (!Key(keys)) return false;
    if (WaitFor(condition, kPressWait)) return true;
  }
  return false;
}

bool QuilletProgram::Exited() { return !child_->IsRunning(); }

std::function<bool()> QuilletProgram::LeftWindow(const std::string& window) const {
  // The id is copied into the function, but the fixture is held by pointer, so the function must
  // not outlive the test.
  return [this, window] { return ActiveWindow() != window; };
}

std::string QuilletProgram::LogsFolder() const { return home_.Native() + "/data/Dorvane/Quillet/V12.0/Logs"; }

std::vector<std::string> QuilletProgram::LogLines() const {
  return ReadLogLines(LogsFolder() + "/debug_" + LocalDateText() + "_0.log");
}

bool QuilletProgram::Logged(const std::string& level, const std::string& message) const {
  return ContainsLogLine(LogLines(), "Dialog", level, message, pid_);
}

DialogOptions Request(DialogMode mode, const std::string& title, const std::string& folder) {
  DialogOptions request;
  request.mode = mode;
  request.title = Wide(title);
  request.initialDirectory = Wide(folder);
  return request;
}

std::wstring Wide(const std::string& utf8) { return Utf8ToWide(utf8); }
