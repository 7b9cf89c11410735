// The quillet program from its parent's side: request in, dialog on the screen, reply out.
#include <signal.h>

#include <sstream>

#include <gtest/gtest.h>

#include "quillet/protocol/DialogStream.h"
#include "quillet/tests/ParentWindow.h"
#include "quillet/tests/QuilletProgramFixture.h"

namespace {

// Built with the protocol's own writer. Tests compare it with the whole of output_, so one stray
// byte on standard output fails them.
std::string Record(DialogStatus status) {
  std::ostringstream record;
  WriteValue(WriteMarker(record), status);
  return record.str();
}

TEST_F(QuilletProgram, EmptyInputRepliesBadOptionsAndLogsOnlyToItsLogsFolder) {
  Start("");
  // Closing the pipe with nothing written gives the program end of file at its first read.
  CloseInput();
  EXPECT_EQ(0, Finish());
  EXPECT_EQ(Record(DialogStatus::BadOptions), output_) << "standard output holds the reply and nothing else";
  EXPECT_TRUE(Logged("info", "Reading options"));
  EXPECT_TRUE(Logged("error", "Reading options failed"));
  EXPECT_TRUE(Logged("info", "Output flushed")) << "the log is flushed before the immediate exit";
}

TEST_F(QuilletProgram, AFlagOtherThanZeroOrOneRepliesBadOptions) {
  // The input stays open until Finish has waited for the exit, so the program has to refuse the
  // leading 2 by its value and not because the input ended.
  Start("2 0 0 0\n\n0\n\n0\n\n0\n\n0\n\n0 ");
  EXPECT_EQ(0, Finish());
  EXPECT_EQ(Record(DialogStatus::BadOptions), output_);
}

TEST_F(QuilletProgram, ACancelledDialogRepliesCancelled) {
  const std::string dialog = StartDialog(Request(DialogMode::Open, "Open a job", Home()));
  ASSERT_FALSE(dialog.empty());
  EXPECT_TRUE(PressUntil("Escape", [this] { return Exited(); }));
  EXPECT_EQ(0, Finish());
  EXPECT_EQ(Record(DialogStatus::Cancelled), output_);
  EXPECT_TRUE(Logged("info", "Dialog was cancelled by the user"));
  EXPECT_TRUE(Logged("info", "Output flushed"));
}

TEST_F(QuilletProgram, ATypedSavePathIsRepliedWithTheDefaultExtension) {
  HomeFolder().WriteFile("jobs/existing.nc", "G0 X0\n");
  DialogOptions request = Request(DialogMode::Save, "Save the job", Home() + "/jobs");
  request.filter = L"G-code (*.nc)|*.nc|All files (*.*)|*.*||";
  request.defaultExtension = L"nc";
  const std::string dialog = StartDialog(request);
  ASSERT_FALSE(dialog.empty());
  ASSERT_TRUE(Type(Home() + "/jobs/typed job"));
  EXPECT_TRUE(PressUntil("Return", [this] { return Exited(); }));
  EXPECT_EQ(0, Finish());
  // The name is typed as "typed job"; the default extension "nc" makes it "typed job.nc", and the
  // space has to survive the protocol.
  const std::string path = Home() + "/jobs/typed job.nc";
  const DialogReply reply = Reply(false);
  EXPECT_EQ(DialogStatus::Ok, reply.status);
  EXPECT_EQ(std::vector<std::wstring>{Wide(path)}, reply.paths);
  // The raw bytes are checked besides the parsed reply: marker, status, then one length-prefixed
  // path. With multiSelect off no count stands before the path.
  std::ostringstream bytes;
  WriteValue(WriteMarker(bytes), DialogStatus::Ok);
  WriteLengthPrefixedString(bytes, Wide(path));
  EXPECT_EQ(bytes.str(), output_);
  EXPECT_TRUE(Logged("info", "The user has selected single path: " + path));
}

TEST_F(QuilletProgram, ThreeSelectedFilesGiveThreePathsInListOrder) {
  for (const char* name : {"b.nc", "a.nc", "d\xc3\xa9j\xc3\xa0 vu.nc"}) HomeFolder().WriteFile(std::string("jobs/") + name, "");
  DialogOptions request = Request(DialogMode::Open, "Open jobs", Home() + "/jobs");
  request.multiSelect = true;
  const std::string dialog = StartDialog(request);
  ASSERT_FALSE(dialog.empty());
  // Both keys go out in one xdotool call, so a repeated press selects everything again before it
  // accepts.
  EXPECT_TRUE(PressUntil("ctrl+a Return", [this] { return Exited(); }));
  EXPECT_EQ(0, Finish());
  const DialogReply reply = Reply(true);
  EXPECT_EQ(DialogStatus::Ok, reply.status);
  const std::wstring folder = Wide(Home() + "/jobs/");
  EXPECT_EQ((std::vector<std::wstring>{folder + L"a.nc", folder + L"b.nc", folder + L"d\u00e9j\u00e0 vu.nc"}),
            reply.paths);
  // Position 0 means that the output starts with this text: a multiple selection puts the count,
  // here 3, between the status and the paths.
  EXPECT_EQ(0u, output_.find(Record(DialogStatus::Ok) + "3 ")) << output_;
  EXPECT_TRUE(Logged("info", "The user has selected 3 paths"));
}

TEST_F(QuilletProgram, AFolderDialogRepliesTheChosenFolder) {
  HomeFolder().WriteFile("jobs/part.nc", "");
  DialogOptions request = Request(DialogMode::Folder, "Choose the job folder", Home());
  // The dialog starts in the home folder with jobs as the proposed name, so Return alone should
  // choose jobs and not the folder around it.
  request.fileName = Wide(Home() + "/jobs");
  const std::string dialog = StartDialog(request);
  ASSERT_FALSE(dialog.empty());
  EXPECT_TRUE(PressUntil("Return", [this] { return Exited(); }));
  EXPECT_EQ(0, Finish());
  const DialogReply reply = Reply(false);
  EXPECT_EQ(DialogStatus::Ok, reply.status);
  EXPECT_EQ(std::vector<std::wstring>{Wide(Home() + "/jobs")}, reply.paths);
}

// A save dialog with the default extension "nc" in a folder that holds existing.nc.
class SaveOverExisting : public QuilletProgram {
 protected:
  std::string StartSaving() {
    HomeFolder().WriteFile("jobs/existing.nc", "G0 X0\n");
    DialogOptions request = Request(DialogMode::Save, "Save over", Home() + "/jobs");
    request.defaultExtension = L"nc";
    return StartDialog(request);
  }
};

TEST_F(SaveOverExisting, AnExistingNameIsAskedAboutFirst) {
  const std::string dialog = StartSaving();
  ASSERT_FALSE(dialog.empty());
  ASSERT_TRUE(Type("existing.nc"));
  // Return is pressed until another window is active, which is how the question shows itself to
  // the test.
  ASSERT_TRUE(PressUntil("Return", LeftWindow(dialog))) << "no question before replacing";
  EXPECT_FALSE(Exited()) << "no reply before the answer";
  // alt+r accepts the replacement from the keyboard; only then may the program reply and exit.
  EXPECT_TRUE(PressUntil("alt+r", [this] { return Exited(); }));
  EXPECT_EQ(0, Finish());
  EXPECT_EQ(std::vector<std::wstring>{Wide(Home() + "/jobs/existing.nc")}, Reply(false).paths);
}

TEST_F(SaveOverExisting, ANameThatTheDefaultExtensionMakesExistingIsAskedAboutToo) {
  const std::string dialog = StartSaving();
  ASSERT_FALSE(dialog.empty());
  // No file is called plain "existing". The question can come only if the extension is added
  // before the check, giving "existing.nc".
  ASSERT_TRUE(Type("existing"));
  ASSERT_TRUE(PressUntil("Return", LeftWindow(dialog))) << "no question before replacing existing.nc";
  EXPECT_FALSE(Exited());
  // Declined: the file dialog comes back, and a cancel there ends the run.
  const std::string question = ActiveWindow();
  // The question's own id is passed here, so the wait ends when the question, and not the file
  // dialog, loses the input.
  ASSERT_TRUE(PressUntil("Escape", LeftWindow(question)));
  // The dialog is looked up again by its title, so the test does not depend on the first id still
  // being valid.
  const std::string again = WaitForWindow("Save over");
  ASSERT_FALSE(again.empty());
  ASSERT_TRUE(Activate(again));
  EXPECT_TRUE(PressUntil("Escape", [this] { return Exited(); }));
  EXPECT_EQ(0, Finish());
  EXPECT_EQ(Record(DialogStatus::Cancelled), output_);
}

TEST_F(QuilletProgram, AnAbortWhileTheDialogIsOpenRepliesOnlyAbort) {
  // Start is enough here, because no key is sent and the dialog need not be active; it only has to
  // be on the screen when the signal comes.
  Start(Request(DialogMode::Open, "About to abort", Home()));
  ASSERT_FALSE(WaitForWindow("About to abort").empty());
  Signal(SIGABRT);
  // An exit status of 1 together with a complete Abort record shows that the program handled the
  // signal itself. The exact comparison also rules out a second record after it.
  EXPECT_EQ(1, Finish());
  EXPECT_EQ(Record(DialogStatus::Abort), output_);
  EXPECT_TRUE(Logged("error", "Abort detected"));
}

TEST_F(QuilletProgram, AParentThatStoppedReadingGetsANonZeroExit) {
  Start("");
  CloseInput();
  // With no reader left, a write to the pipe raises SIGPIPE, which ends a process by default. The
  // program has to get the write error instead to be able to log it and return 1.
  CloseOutput();
  EXPECT_EQ(1, Finish()) << "ended by SIGPIPE instead of a failed write";
  EXPECT_TRUE(Logged("error", "Writing the reply to standard output failed"));
  EXPECT_FALSE(Logged("info", "Output flushed"));
}

TEST_F(QuilletProgram, APathThatIsNotUtf8RepliesAnError) {
  // The byte 0xFF cannot occur in UTF-8, yet Linux allows it in a file name. The dot after it also
  // ends the hex escape.
  HomeFolder().WriteFile("odd/bad\xff.nc", "");
  const std::string dialog = StartDialog(Request(DialogMode::Open, "Open the odd one", Home() + "/odd"));
  ASSERT_FALSE(dialog.empty());
  // Down moves to the only file in the folder and Return opens it, so the odd name never has to be
  // typed.
  EXPECT_TRUE(PressUntil("Down Return", [this] { return Exited(); }));
  // The exit status is still 0, since the error travels inside the reply.
  EXPECT_EQ(0, Finish());
  const DialogReply reply = Reply(false);
  EXPECT_EQ(DialogStatus::Exception, reply.status);
  EXPECT_EQ(L"std::runtime_error:the chosen path cannot be written as UTF-8", reply.message);
}

TEST_F(QuilletProgram, TheOldStyleDialogSavesTheProposedName) {
  DialogOptions request = Request(DialogMode::Save, "Old style", Home() + "/jobs");
  HomeFolder().WriteFile("jobs/other.tap", "");
  request.legacyStyle = true;
  request.fileName = L"proposed";
  // The first filter is for *.tap while the default extension is "nc", so the expected
  // "proposed.nc" shows that the extension comes from defaultExtension and not from the filter.
  request.filter = L"Tap files|*.tap|G-code|*.nc||";
  request.defaultExtension = L"nc";
  const std::string dialog = StartDialog(request);
  ASSERT_FALSE(dialog.empty());
  EXPECT_TRUE(PressUntil("Return", [this] { return Exited(); }));
  EXPECT_EQ(0, Finish());
  EXPECT_EQ(std::vector<std::wstring>{Wide(Home() + "/jobs/proposed.nc")}, Reply(false).paths);
}

TEST_F(QuilletProgram, TheDialogIsTransientForTheParentWindow) {
  ParentWindow parent;
  ASSERT_NE(0u, parent.Id());
  // Two full runs share one fixture: the first names a real window, the second an id for which the
  // dialog must report no parent, so 0 is expected.
  for (const std::uint32_t id : {parent.Id(), std::uint32_t{0x7ffffff0}}) {
    DialogOptions request = Request(DialogMode::Open, "Owned dialog", Home());
    request.parentWindow = id;
    const std::string dialog = StartDialog(request);
    ASSERT_FALSE(dialog.empty());
    EXPECT_EQ(id == parent.Id() ? id : 0u, parent.TransientFor(dialog)) << "an id that names no window is no parent";
    EXPECT_TRUE(PressUntil("Escape", [this] { return Exited(); }));
    EXPECT_EQ(0, Finish());
    EXPECT_EQ(Record(DialogStatus::Cancelled), output_);
    // Finish appends to output_, so without this the second run would be compared with two
    // records.
    output_.clear();
  }
}

}  // namespace
