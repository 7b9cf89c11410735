#pragma once
// The life of the job that a serial controller streams: how far the machine has answered its
// lines (its progress), the questions it asks the user, and its end.
//
// A job ends finished once the machine has accepted each of its lines and then shown that it ran
// them all: an accepted line is only planned, not yet run. The firmware tells how (MachineRest):
// by its answer to a closing line that it answers only once it has run everything before it, or
// by a report of rest after the last line's answer. At the first line it refuses, no
// further line goes out, and the job waits for the user's choice (Continue, Stop). A machine that
// falls silent during the job is asked about the same way. Each question has a number of its own,
// which the answer names. The job ends stopped, with the reason, at the user's choice, an
// emergency stop, an alarm, a reset of the machine or the loss of its port; a restart that a line
// of the job asked for ("$C" leaving the check mode that the job entered, "$RST=") is none of
// these, and the job goes on after it. A
// question that is no
// longer asked (the silent machine is heard again, a refused line asks instead, the job ended) is
// withdrawn, with the reason, so that its box closes.
//
// Among the job's lines go lines of Feedwell's own, which carry numbers below 1: the closing line
// (CleanJob::ClosingLineNumber), and before a line that the machine takes only at rest the same
// line numbered minus that line's number. They count toward nothing, and what is told of the job
// names only its own lines: while only such a line waits, or a line waits for the end of a jog, the
// machine is finishing the job's last moves, or the moves before that line.

#include <optional>
#include <string>

#include "feedwell/controllers/IAsioStreamer.h"
#include "feedwell/controllers/ICNCController.h"
#include "feedwell/controllers/MachineRest.h"
#include "feedwell/controllers/MachineState.h"
#include "feedwell/controllers/SilenceWatch.h"
#include "feedwell/controllers/UnfinishedLines.h"

class RunningJob {
 public:
  // What the job asks of the controller that streams it.
  class Stream {
   public:
    // The job's lines that have not gone out never do, and the refusal holds them no longer;
    // those written until now are listed.
    virtual void DropLines(int tag, int refusal) = 0;
    // Job lines go out again once every refusal up to this one (a refused line's, a greeting's)
    // is released.
    virtual void ReleaseLines(int refusal) = 0;
    // The user stopped the job after a question: the machine stops too.
    virtual void HaltMachine() = 0;
    // Asks the machine for its status: once every line is answered, its report tells the end.
    virtual void AskForStatus() = 0;
    // How the machine's firmware shows the job's end.
    virtual const MachineRest& Rest() const = 0;

   protected:
    ~Stream() = default;
  };
  // The controller's signals that tell the job's life.
  struct Signals {
    ICNCController::ProgressSignal& Progress;
    ICNCController::NoticeSignal& Finished;
    ICNCController::TextSignal& Stopped;
    ICNCController::LineRefusedSignal& LineRefused;
    ICNCController::QuestionSignal& Silent;
    ICNCController::QuestionSignal& Withdrawn;
  };

  // port: the controller's port name, for what is told.
  RunningJob(Stream& stream, Signals signals, SilenceWatch& watch, const std::string& port);

  bool Runs() const { return tag_ != 0; }
  // The tag its lines carry (0: no job runs).
  int Tag() const { return tag_; }
  // Its lines that count toward progress, and those not reported answered yet.
  int Total() const { return total_; }
  int Unanswered() const { return total_ - done_; }
  // A question waits for the user's answer.
  bool Asking() const { return question_ != 0; }

  // A new job of this many counted lines, and whether its lines end with a closing line; its tag.
  int Start(int countedLines, bool closes);
  // Forgets the job, and its question, without telling (its connection closed).
  void Forget();
  // Its last line turned out to be one after which the machine answers nothing: no closing line
  // follows it.
  void EndsWithoutClosingLine() { closes_ = false; }
  // A line of it was written to the port: a restart of the machine loses it.
  void LineWritten() { written_ = true; }
  // This line of the job waits for the answer to Feedwell's own line sent before it, or for the
  // end of a jog: the machine runs the moves before it meanwhile.
  void WaitsBefore(int line, int countedBefore);
  // Once a line of it was written.
  bool Written() const { return written_; }

  // The machine answered a line of a job (the reply's line): of this job, its progress goes on,
  // or the refusal is asked about; of a job that ended before, a refusal holds nothing.
  // reason: the machine's reason for a refusal, as the user reads it.
  void Answered(const StreamerReply& reply, const std::string& reason);
  // Reports the progress of the lines the machine has accepted (the remaining count before it
  // drops, for each); after the last, asks for the machine's status. False when there was
  // nothing to report.
  bool ReportProgress();
  // The machine reported this state, and the moves it held when the report tells them: once every
  // line is answered, it may show the job's end (MachineRest::ShowsJobEnd); before, a machine asleep
  // ends the job stopped.
  void Reported(MachineStateKind state, std::optional<int> movesHeld);
  // The machine greeted while the job ran (greeting: the reply). A restart that the job's own line
  // brought about, its last line answered (the record of StreamerReply::Restart), is the job's, and
  // true: the job goes on with the fresh machine when the line asked for it (LineRestart::Read),
  // or ends finished when that line was its last; a "$C" that left a check mode the job did not
  // enter ends it stopped, since its lines after it would run for real. Any other restart, or one
  // while a refusal holds the job, is none of the job's (false).
  bool TakesRestart(const StreamerReply& greeting);
  // Ends finished a job whose end was shown, once the update has published what showed it.
  void FinishIfDone();

  // Asks the user about a machine that has fallen silent during the job for so many seconds:
  // nothing at all has come from it, or a line sent to it has had no answer. reply: the last.
  void AskAboutSilence(SilenceWatch::Finding finding, int seconds, const StreamerReply& reply);
  // A reply came (answeredLine: it answered a line in flight): a question about silence that it
  // answers is withdrawn.
  void Heard(bool answeredLine);
  // The user's answers, which name their question: go on (waiting), or stop the job and the
  // machine. An answer to a question that is no longer asked is logged and does nothing.
  void Continue(int question);
  void Stop(int question);
  // Ends the job stopped, with the reason (a sentence for the user); its lines that have not gone
  // out never do.
  void End(const std::string& reason);

  // Where the job is, for the sentence that tells its end: at the oldest line that the machine
  // had answered and may not have finished (UnfinishedLines), with the lines up to the last it
  // had taken, which may not have run in full either; after the last line answered, once the
  // machine has shown that it ran them all; or before its first line.
  std::string Where() const;

 private:
  // Where the job stands: at a line (the oldest in flight, else the last answered), before its
  // first line, or with only Feedwell's own line waiting while the machine finishes the job's last
  // moves or the moves before a line.
  struct Place {
    enum Kind { Line, First, LastMoves, MovesBefore } kind;
    int line;
  };
  Place PlaceOf(const StreamerReply& reply) const;
  // "at line 12", and the like, for the question about a silent machine.
  static std::string WaitsAt(const Place& place);
  // True when the question is the one the user has yet to answer; an answer to another is logged.
  bool IsAsked(int question, const char* answer) const;
  // Back to no job.
  void Reset();
  // The open question is no longer asked, for the reason given.
  void Withdraw(const std::string& why);
  // Ends the job finished.
  void Finish();

  Stream& stream_;
  Signals signals_;
  SilenceWatch& watch_;
  const std::string& port_;
  int lastTag_ = 0;

  int tag_ = 0;
  // Its lines that count toward progress; those reported so far, and those answered so far
  // (reported once it goes on after a refusal).
  int total_ = 0;
  int done_ = 0;
  int answered_ = 0;
  // The number of the last line answered.
  int lastLine_ = 0;
  // A refused line (its number) waits for the user's choice; the latest refusal the streamer
  // raised for the job.
  bool held_ = false;
  int refusedLine_ = 0;
  int refusal_ = 0;
  bool written_ = false;
  // Its lines end with a closing line.
  bool closes_ = false;
  // Every line is answered; then the machine showed that it ran them all.
  bool allAnswered_ = false;
  bool endShown_ = false;
  // The question the user has not answered yet (0: none): about the refusal when held, else
  // about a silent machine, which waits to hear anything (or only the line's answer).
  int question_ = 0;
  bool awaitsLineAnswer_ = false;
  // The line that waits for the answer to Feedwell's own line before it (0: none), and the count
  // of the lines before it, all answered once that is the one left.
  int waitsBefore_ = 0;
  int countedBefore_ = 0;
  // Its lines answered that the machine may not have finished.
  UnfinishedLines unfinished_;
};
